/*
 * Path handling shared by the include directives. A directive's argument is joined to its file's
 * directory, then canonicalized or lexically normalized, and must lie under context.include_root.
 * The chain of open files bounds the depth and detects cycles. load_included_text counts each load
 * against a per-call total before it reads the file through a confined reader and registers it in
 * the file table. Errors name the directive's file or the included path and carry the current
 * chain.
 */
#include "directives/include_files.hpp"

#include <optional>
#include <utility>

#include "common/fill_message.hpp"
#include "common/limits.hpp"
#include "directives/confined_files.hpp"
#include "directives/messages.hpp"
#include "common/path_bytes.hpp"

namespace ostrel {
namespace {

namespace msg = directive_messages;

// The confinement error is reported against the file holding the directive and quotes the argument
// as written, not the resolved path.
IncludeError outside_root(const IncludeContext& context, std::string_view argument, std::uint32_t file_id,
                          const IncludeChain& chain) {
    return make_include_error(IncludeErrorKind::IncludeConfinement, fill_message(msg::kOutsideRoot, {argument}),
                              file_path_for_id(context, file_id), chain);
}

}  // namespace

std::expected<void, IncludeError> check_include_depth(const IncludeContext& context, std::uint32_t file_id,
                                                      const IncludeChain& chain) {
    // A chain of 49 frames passes and grows to 50 for the included content; any include met inside
    // that content then fails here, so the chain never exceeds 50.
    if (chain.size() < kMaxIncludeDepth) return {};
    return std::unexpected(make_include_error(IncludeErrorKind::IncludeDepth,
                                              fill_message(msg::kIncludeDepth, {std::to_string(kMaxIncludeDepth)}),
                                              file_path_for_id(context, file_id), chain));
}

std::string include_base_directory(const IncludeContext& context, std::uint32_t file_id) {
    if (file_id < context.files.size()) {
        if (std::optional<std::string> parent = parent_path(context.files.paths[file_id])) return std::move(*parent);
    }
    return context.include_dir;
}

std::expected<std::string, IncludeError> resolve_include_path(const IncludeContext& context, std::string target,
                                                              std::string_view argument, std::uint32_t file_id,
                                                              const IncludeChain& chain) {
    if (std::optional<std::string> canonical = canonicalize_path(target)) {
        // The canonical form is both tested and returned, so later cycle checks compare canonical
        // paths.
        if (path_starts_with(*canonical, context.include_root)) return std::move(*canonical);
        return std::unexpected(outside_root(context, argument, file_id, chain));
    }
    // Usually the target does not exist; its lexical form still has to stay
    // inside, and the reader reports the cause. (Earlier components of this
    // form may still be links: the reader checks what it opens.)
    std::string absolute = target;
    if (absolute.empty() || absolute.front() != '/') {
        // If the working directory cannot be read, a relative target stays relative and is
        // normalized as it stands before the root test.
        if (std::optional<std::string> cwd = current_directory()) absolute = join_path(*cwd, target);
    }
    // Normalizing removes ".." lexically: with root /cfg, /cfg/a/../../etc/x becomes /etc/x and
    // fails the test below.
    std::string normal = normalize_path_lexically(absolute);
    if (!path_starts_with(normal, context.include_root)) {
        return std::unexpected(outside_root(context, argument, file_id, chain));
    }
    if (is_symbolic_link(target) == true) {
        return std::unexpected(make_include_error(IncludeErrorKind::IncludeNotFound,
                                                  fill_message(msg::kCannotReadFile, {argument, msg::kReaderNotFound}),
                                                  file_path_for_id(context, file_id), chain));
    }
    return normal;
}

std::expected<std::string, IncludeError> resolve_include_argument(const IncludeContext& context,
                                                                  std::string_view argument, std::uint32_t file_id,
                                                                  const IncludeChain& chain) {
    std::string target = join_path(include_base_directory(context, file_id), argument);
    return resolve_include_path(context, std::move(target), argument, file_id, chain);
}

std::expected<void, IncludeError> check_include_cycle(std::string_view resolved, std::string_view argument,
                                                      const IncludeChain& chain) {
    for (const IncludeFrame& frame : chain) {
        // Every frame on the chain is compared, so A including B including A fails when A comes
        // round again, while one file included by two siblings passes because siblings never share
        // a chain.
        if (paths_equal(frame.file, resolved)) {
            return std::unexpected(make_include_error(IncludeErrorKind::CircularInclude,
                                                      fill_message(msg::kCircularInclude, {argument}),
                                                      std::string(resolved), chain));
        }
    }
    return {};
}

std::expected<std::uint32_t, IncludeError> load_included_text(IncludeContext& context, std::string_view path,
                                                              std::string_view argument,
                                                              std::uint32_t directive_file_id,
                                                              const IncludeChain& chain) {
    // The counter is incremented before the comparison: the 10000th load passes, the 10001st
    // fails, and a load whose read then fails still used up its count.
    if (++context.files_loaded > kMaxIncludedFiles) {
        return std::unexpected(make_include_error(IncludeErrorKind::IncludeDepth,
                                                  fill_message(msg::kTooManyFiles, {std::to_string(kMaxIncludedFiles)}),
                                                  std::string(path), chain));
    }
    std::expected<std::string, FileFailure> text = read_confined_file(path, context.include_root);
    if (!text) {
        // A confinement failure seen by the reader is reported like one found during resolution,
        // against the directive's file; any other read failure goes against the included path with
        // the reader's reason.
        if (text.error().outside) return std::unexpected(outside_root(context, argument, directive_file_id, chain));
        return std::unexpected(make_include_error(IncludeErrorKind::IncludeNotFound,
                                                  fill_message(msg::kCannotReadFile, {argument, text.error().text}),
                                                  std::string(path), chain));
    }
    return register_file(context, std::string(path), std::move(*text));
}

}  // namespace ostrel
