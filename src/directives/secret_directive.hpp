// `!secret name`: the value stored under that name in the nearest
// secrets.yaml between the directive's file and the include root
// (secrets_lookup.hpp for the search, secrets_file.hpp for a file).
//
// The name is the scalar's text exactly as written (not trimmed). A found
// secret is a copy of the stored node placed zero-width at the directive
// (nodes inside keep their positions in the secrets file), with the style and
// tag written there. A name no file defines fails with its position, or, in
// lenient mode, is recorded as missing and becomes an empty node.
#pragma once

#include <expected>

#include "directives/include_context.hpp"
#include "nodes/yaml_node.hpp"

namespace ostrel {

std::expected<YamlNode, IncludeError> resolve_secret(IncludeContext& context, const YamlNode& node,
                                                     const IncludeChain& chain);

}  // namespace ostrel
