// YAML 1.1 scalars in node trees: the warnings of OPT_YAML_1_1_WARN, and the
// rewrite of OPT_UPGRADE_1_1 that makes a document loaded under YAML 1.1 mean
// the same under YAML 1.2.
//
// Both walk sequences item by item and mappings key, then value, pair by
// pair; aliases and nulls have nothing to check. They keep their own work
// lists (no recursion).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "nodes/yaml_node.hpp"
#include "resolver/resolver.hpp"

namespace ostrel {

// Appends one warning per scalar that `mode` reads as another type than
// YAML 1.2 core: "YAML 1.1 syntax '{}' resolves as {} in 1.1 but {} in 1.2
// at line {}, column {}" (1-based position). A value produced by `!secret`
// is not entered: the warning would quote it.
void collect_yaml11_warnings(ResolverMode mode, const YamlNode& root, std::vector<std::string>& warnings);
std::vector<std::string> collect_yaml11_warnings_all(std::span<const YamlNode> roots, ResolverMode mode);

// Rewrites, in place, every plain scalar that `mode` and YAML 1.2 core read
// differently, into the YAML 1.2 spelling of what `mode` reads: null, true
// or false, the decimal integer (big integers without "_"), the float as the
// writers spell it. A plain scalar that `mode` reads as a string but YAML
// 1.2 does not is quoted instead (double quotes when `prefer_double_quotes`
// or when the text needs them). Changed scalars are marked `modified` and
// keep their tag, anchor and comments; quoted and block scalars never
// change. True when any scalar changed.
bool upgrade_yaml11_scalars(YamlNode& root, ResolverMode mode, bool prefer_double_quotes);

}  // namespace ostrel
