/*
 * Finds the secrets.yaml that defines a name by walking from the directive's file's directory up
 * to the include root. search_start works out the starting directory once per file and keeps it in
 * the context. Each candidate's map is loaded through load_secrets_candidate and kept in the
 * context's secrets cache, so later lookups reuse it, and the returned pointer points into that
 * cache. A parser error ends the walk at once.
 */
#include "directives/secrets_lookup.hpp"

#include <optional>
#include <string>
#include <utility>

#include "directives/confined_files.hpp"
#include "common/path_bytes.hpp"

namespace ostrel {
namespace {

// The directory the search starts from: the canonical parent of the
// directive's file, else the root. Worked out once per file.
const std::string& search_start(IncludeContext& context, std::uint32_t file_id) {
    auto found = context.secret_start_dirs.find(file_id);
    if (found != context.secret_start_dirs.end()) return found->second;
    // The root is the fallback when the file's path does not canonicalise or has no parent. A
    // parent outside the root is caught by find_secret's first check.
    std::string start = context.include_root;
    if (std::optional<std::string> canonical = canonicalize_path(file_path_for_id(context, file_id))) {
        if (std::optional<std::string> parent = parent_path(*canonical)) start = std::move(*parent);
    }
    return context.secret_start_dirs.emplace(file_id, std::move(start)).first->second;
}

// The map of one candidate, read (confined) and parsed.
std::expected<SecretsMap, IncludeError> load_secrets_candidate(IncludeContext& context, const std::string& candidate,
                                                               const SecretsFileParser& parse) {
    std::optional<std::string> canonical = canonicalize_path(candidate);
    // A candidate that does not canonicalise, or lands outside the root, gives an empty map rather
    // than an error, so the search goes on to the next directory.
    if (!canonical || !path_starts_with(*canonical, context.include_root)) return SecretsMap{};
    std::expected<std::string, FileFailure> text = read_confined_file(*canonical, context.include_root);
    // A read failure also counts as absence; only the parser's result can fail the search.
    if (!text) return SecretsMap{};
    // Registered under the candidate path as built, not the canonical one.
    std::uint32_t id = register_file(context, candidate, std::move(*text));
    return parse(context, id);
}

}  // namespace

std::expected<const YamlNode*, IncludeError> find_secret(IncludeContext& context, std::uint32_t file_id,
                                                         std::string_view name, const SecretsFileParser& parse) {
    // A copy, since the loop reassigns it as it climbs.
    std::string directory = search_start(context, file_id);
    for (;;) {
        if (!path_starts_with(directory, context.include_root)) return nullptr;
        std::string candidate = join_path(directory, "secrets.yaml");
        std::string key = path_key(candidate);
        auto cached = context.secrets_cache.find(key);
        if (cached == context.secrets_cache.end()) {
            std::expected<SecretsMap, IncludeError> map = load_secrets_candidate(context, candidate, parse);
            // The error returns before anything is stored, so a failing file is not cached.
            if (!map) return std::unexpected(std::move(map.error()));
            // Empty maps are cached too, so a missing candidate is not looked for again.
            cached = context.secrets_cache.emplace(std::move(key), std::move(*map)).first;
        }
        auto entry = cached->second.find(name);
        if (entry != cached->second.end()) return &entry->second;
        // The root's own secrets.yaml is checked before stopping. For example, starting at /r/a/b
        // with root /r, the candidates are /r/a/b, /r/a and /r.
        if (paths_equal(directory, context.include_root)) return nullptr;
        std::optional<std::string> parent = parent_path(directory);
        if (!parent) return nullptr;
        directory = std::move(*parent);
    }
}

}  // namespace ostrel
