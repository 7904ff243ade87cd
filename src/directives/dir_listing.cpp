/*
 * Lists the YAML files under a directory for the directory directives. The walk uses an explicit
 * stack, not recursion. Each directory is read through read_confined_directory, its names sorted
 * bytewise, and hidden names skipped. Its own .yaml and .yml files are appended in order, then its
 * sub-directories are pushed so they pop in sorted order. Each directory's files therefore come
 * before those of its sub-directories, which are walked depth-first. Every entry path is resolved
 * like an include path, and any failure ends the whole listing.
 */
#include "directives/dir_listing.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

#include "common/fill_message.hpp"
#include "directives/confined_files.hpp"
#include "directives/include_files.hpp"
#include "directives/messages.hpp"
#include "common/path_bytes.hpp"
#include "directives/utf8_text.hpp"

namespace ostrel {
namespace {

namespace msg = directive_messages;

struct PendingDirectory {
    std::string path;      // resolved
    std::string argument;  // what messages quote for it
};

bool is_yaml_extension(std::optional<std::string_view> extension) {
    return extension && (*extension == "yaml" || *extension == "yml");
}

}  // namespace

bool compare_dir_entry_names(std::string_view a, std::string_view b) noexcept {
    // char_traits<char> compares as unsigned char: raw byte order.
    return a.compare(b) < 0;
}

std::expected<std::vector<ListedFile>, IncludeError> list_include_dir(const IncludeContext& context,
                                                                      std::string_view directory,
                                                                      std::string_view argument, std::uint32_t file_id,
                                                                      const IncludeChain& chain) {
    std::vector<ListedFile> listing;
    std::vector<PendingDirectory> stack;
    stack.push_back({std::string(directory), std::string(argument)});
    // Canonical directories already listed, so a directory reached twice (for example through a
    // link back to a parent) is listed only once and a link cycle ends.
    std::unordered_set<std::string> listed;  // path keys of the canonical paths listed so far

    while (!stack.empty()) {
        PendingDirectory current = std::move(stack.back());
        stack.pop_back();
        std::expected<DirectoryEntries, FileFailure> entries =
            read_confined_directory(current.path, context.include_root);
        if (!entries) {
            // A confinement failure names the directive's own file and quotes the argument.
            if (entries.error().outside) {
                return std::unexpected(make_include_error(IncludeErrorKind::IncludeConfinement,
                                                          fill_message(msg::kOutsideRoot, {current.argument}),
                                                          file_path_for_id(context, file_id), chain));
            }
            // Any other read failure names the directory's resolved path.
            return std::unexpected(make_include_error(IncludeErrorKind::IncludeNotFound,
                                                      fill_message(msg::kCannotReadDirectory, {entries.error().text}),
                                                      current.path, chain));
        }
        // The check comes after reading, because the canonical path is only known once the
        // directory is open: for a/loop linking to a, a/loop is read, found equal to a and
        // skipped.
        if (!listed.insert(path_key(entries->canonical)).second) continue;

        std::vector<std::string>& names = entries->names;
        // Sorting makes the order independent of the order the system returns entries in.
        std::sort(names.begin(), names.end(),
                  [](const std::string& a, const std::string& b) { return compare_dir_entry_names(a, b); });
        std::vector<PendingDirectory> subdirectories;
        for (const std::string& name : names) {
            // A leading dot skips hidden files and hidden directories alike; readdir never yields
            // an empty name.
            if (name.front() == '.') continue;
            std::string path = join_path(current.path, name);
            // is_directory follows links, so a link to a directory is handled as a directory.
            if (is_directory(path)) {
                if (!context.dir_recursive) continue;
                std::string text = utf8_lossy(path);
                auto resolved = resolve_include_path(context, path, text, file_id, chain);
                if (!resolved) return std::unexpected(std::move(resolved.error()));
                subdirectories.push_back({std::move(*resolved), std::move(text)});
                continue;
            }
            FileNameParts parts = split_file_extension(name);
            // The test is case-sensitive: "a.yaml" and "b.yml" are kept, "c.YAML" and "d.json" are
            // not.
            if (!is_yaml_extension(parts.extension)) continue;
            // Only that exact name is skipped, and only when secrets are in use.
            if (context.secrets && name == "secrets.yaml") continue;
            std::string text = utf8_lossy(path);
            auto resolved = resolve_include_path(context, path, text, file_id, chain);
            if (!resolved) return std::unexpected(std::move(resolved.error()));
            listing.push_back({utf8_lossy(parts.stem), std::move(*resolved)});
        }
        // Pushed in reverse so that the first sub-directory in sorted order is popped first: with
        // x and y, y is pushed first and x is listed first.
        for (auto it = subdirectories.rbegin(); it != subdirectories.rend(); ++it) stack.push_back(std::move(*it));
    }
    return listing;
}

std::expected<std::vector<ListedFile>, IncludeError> list_directive_directory(const IncludeContext& context,
                                                                              std::string_view resolved,
                                                                              std::string_view argument,
                                                                              std::uint32_t file_id,
                                                                              const IncludeChain& chain) {
    // A path that is no directory, or cannot be examined, gives an empty list, not an error.
    if (!is_directory(resolved)) return std::vector<ListedFile>{};
    return list_include_dir(context, resolved, argument, file_id, chain);
}

}  // namespace ostrel
