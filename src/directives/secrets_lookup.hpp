// Finding the secrets.yaml that defines a name: the candidates from the
// directive's file's directory up to the include root, nearest first, each
// read at most once per call.
//
// A candidate is the directory joined with "secrets.yaml" as built (not
// canonicalised); the cache is keyed by it, compared by components. A
// candidate that does not exist, cannot be read, is not a regular file or
// lies outside the root holds an empty map and is never registered; the
// search never looks above the root.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string_view>

#include "directives/include_context.hpp"

namespace ostrel {

// Turns a secrets file, already registered as `file_id` (path: the candidate,
// text: its contents), into its map. It may add warnings to the context; an
// error fails the whole call.
using SecretsFileParser = std::function<std::expected<SecretsMap, IncludeError>(IncludeContext&, std::uint32_t)>;

// The stored node of `name` for a directive in file `file_id`: a node of the
// context's cache, or nullptr when no candidate defines it. The first bad
// secrets file the search reaches is the error, even when a file further up
// would define the name.
std::expected<const YamlNode*, IncludeError> find_secret(IncludeContext& context, std::uint32_t file_id,
                                                         std::string_view name, const SecretsFileParser& parse);

}  // namespace ostrel
