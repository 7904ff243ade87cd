// The directory listing behind the four directory directives: which entries
// count, their order, and the walk into sub-directories.
//
// Entries sort by their raw name bytes. Names starting with "." are hidden;
// files count when their extension is exactly "yaml" or "yml" (and not
// "secrets.yaml" when secrets are on); sub-directories are entered only for a
// recursive listing, in pre-order: a directory's files, then the whole of
// each sub-directory in name order. Every path is resolved and confined like
// an include, and every directory opened is checked again once open. A
// sub-directory whose canonical path was already listed (a link to an
// ancestor, or two links to one place) is skipped, so a listing always ends.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "directives/include_context.hpp"

namespace ostrel {

struct ListedFile {
    std::string key;   // the name without its final extension, as UTF-8 (invalid bytes become U+FFFD)
    std::string path;  // the resolved path
};

// Byte order; a name that is a prefix of another sorts first.
bool compare_dir_entry_names(std::string_view a, std::string_view b) noexcept;

// Lists `directory` (a resolved path). `argument` is the text that messages
// quote for the directory itself; `file_id` is the directive's file. Fails
// when a directory cannot be opened, when an entry resolves outside the root,
// or when a YAML-named entry is a dangling link.
std::expected<std::vector<ListedFile>, IncludeError> list_include_dir(const IncludeContext& context,
                                                                      std::string_view directory,
                                                                      std::string_view argument, std::uint32_t file_id,
                                                                      const IncludeChain& chain);

// A directory directive's resolved argument listed: empty, without an error,
// when it is not a directory (following links) or cannot be examined.
std::expected<std::vector<ListedFile>, IncludeError> list_directive_directory(const IncludeContext& context,
                                                                              std::string_view resolved,
                                                                              std::string_view argument,
                                                                              std::uint32_t file_id,
                                                                              const IncludeChain& chain);

}  // namespace ostrel
