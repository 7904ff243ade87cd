// The four directory directives over the YAML files of a directory (the
// listing of dir_listing.hpp: byte order, hidden names and other extensions
// skipped, sub-directories in pre-order when listing recursively):
//
//     !include_dir_list         a sequence of every document of every file
//     !include_dir_named        a mapping from file stem to the file's first
//                               document (an empty file: an empty mapping)
//     !include_dir_merge_list   the list, with sequence items spliced in
//     !include_dir_merge_named  the values of the named mapping that are
//                               mappings, their pairs concatenated
//
// The keys of `!include_dir_named` are single-quoted scalars, so every stem
// reads as the string it is: as plain scalars "1" and "1.0" would collapse
// into one key, "010" would read as 8 under YAML 1.1 and "null" as None.
// Files load like included files (the same limits, confinement and file
// table); an argument that is no directory gives an empty result. The
// results sit zero-width at the directive. Equal keys are all kept.
#pragma once

#include <expected>
#include <string_view>

#include "directives/include_context.hpp"
#include "nodes/yaml_node.hpp"

namespace ostrel {

// `tag` is one of the four directory directives.
bool is_directory_directive(std::string_view tag) noexcept;

std::expected<YamlNode, IncludeError> expand_include_dir_list(IncludeContext& context, const YamlNode& node,
                                                              const IncludeChain& chain);
std::expected<YamlNode, IncludeError> expand_include_dir_named(IncludeContext& context, const YamlNode& node,
                                                               const IncludeChain& chain);
std::expected<YamlNode, IncludeError> expand_include_dir_merge_list(IncludeContext& context, const YamlNode& node,
                                                                    const IncludeChain& chain);
std::expected<YamlNode, IncludeError> expand_include_dir_merge_named(IncludeContext& context, const YamlNode& node,
                                                                     const IncludeChain& chain);

}  // namespace ostrel
