// `!env_var NAME [default words]`: the value of an environment variable
// (env_lookup.hpp reads the text), always a string: the result is a
// single-quoted scalar, so "true" or "5" stay strings.
//
// A lone name that is not set fails with its position, or, in lenient mode,
// is recorded as missing and becomes an empty node. A blank text gives "".
// The result sits zero-width at the directive.
#pragma once

#include <expected>

#include "directives/include_context.hpp"
#include "nodes/yaml_node.hpp"

namespace ostrel {

std::expected<YamlNode, IncludeError> resolve_env_var(IncludeContext& context, const YamlNode& node,
                                                      const IncludeChain& chain);

}  // namespace ostrel
