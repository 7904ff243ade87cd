/*
 * Creates the per-call context, appends texts to its file table, maps file ids back to paths and
 * builds errors. register_file gives the ids that spans carry, and finish_include_context consumes
 * the context, keeping only the table.
 */
#include "directives/include_context.hpp"

#include <utility>

#include "directives/confined_files.hpp"
#include "common/path_bytes.hpp"

namespace ostrel {

IncludeError make_include_error(IncludeErrorKind kind, std::string message, std::string file, IncludeChain chain,
                                std::optional<Span> position) {
    IncludeError error;
    error.position = position;
    error.message = std::move(message);
    error.file = std::move(file);
    error.include_stack = std::move(chain);
    error.kind = kind;
    return error;
}

IncludeContext new_include_context(std::string include_dir, bool includes, bool secrets, bool env_var) {
    IncludeContext context;
    // A directory that cannot be canonicalised (it does not exist) still
    // bounds the include paths by its lexical form.
    std::optional<std::string> canonical = canonicalize_path(include_dir);
    context.include_root = canonical ? std::move(*canonical) : normalize_path_lexically(include_dir);
    context.include_dir = std::move(include_dir);
    context.includes = includes;
    context.secrets = secrets;
    context.env_var = env_var;
    return context;
}

std::uint32_t register_file(IncludeContext& context, std::string path, std::string text) {
    FileTable& files = context.files;
    // The new id is the table's size before the append: the first file gets 0, the next 1.
    auto id = files.size();
    // Room first, so that a failed allocation leaves both lists as they were.
    if (files.paths.size() == files.paths.capacity()) files.paths.reserve(2 * files.paths.size() + 8);
    files.sources.push_back(std::move(text));
    files.paths.push_back(std::move(path));
    return id;
}

std::string file_path_for_id(const IncludeContext& context, std::uint32_t id) {
    // An id past the table falls back to include_dir rather than failing.
    return id < context.files.size() ? context.files.paths[id] : context.include_dir;
}

FileTable finish_include_context(IncludeContext&& context) { return std::move(context.files); }

// Exact comparison: "!secret", "!env_var" and any other spelling give false.
bool is_include_tag(std::string_view tag) noexcept {
    return tag == "!include" || tag == "!include_dir_list" || tag == "!include_dir_named" ||
           tag == "!include_dir_merge_list" || tag == "!include_dir_merge_named";
}

// An absent tag is no include tag.
bool is_include_tag(const std::optional<std::string>& tag) noexcept {
    return tag && is_include_tag(std::string_view(*tag));
}

}  // namespace ostrel
