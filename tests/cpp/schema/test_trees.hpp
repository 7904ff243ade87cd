// Test builders: schemas from JSON text, instances from a small flow-style
// YAML subset, and the validation entry points as short strings.
#pragma once

#include <string>
#include <string_view>

#include "nodes/yaml_node.hpp"
#include "resolver/resolver.hpp"
#include "value/value.hpp"

namespace ostrel::test {

// JSON text -> plain value: integers beyond 64 bits become BigInt, numbers
// with "." or an exponent Float. Aborts the test on malformed text.
YamlValue json(std::string_view text);

// A flow-style YAML subset -> node tree, with positions from the text:
// {k: v, ...}, [a, ...], plain, 'single' and "double" scalars (\" \\ \n \t
// \uXXXX), &anchor, *alias, !tag, "k:" with nothing after it (an absent
// value: a Null node with the all-zero position), line breaks as blanks.
// The tag !secret marks the node as a secret's value instead of tagging it.
YamlNode flow(std::string_view text);

// The first finding as "message | path | line:column" (1-based), or "ok".
std::string first_finding(std::string_view yaml, std::string_view schema_json,
                          ResolverMode mode = ResolverMode::Yaml12Core);

// Every finding, one "message | path | line:column" per line.
std::string all_findings(std::string_view yaml, std::string_view schema_json,
                         ResolverMode mode = ResolverMode::Yaml12Core);

}  // namespace ostrel::test
