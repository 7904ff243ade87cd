// What the nodes of a validation copy mean as plain values: scalars resolved
// under YAML 1.1 or the YAML 1.2 core rules (never a timestamp, never a
// tagged value), collections converted item by item.
#pragma once

#include <optional>
#include <string>

#include "schema/instance_node.hpp"
#include "value/value.hpp"

namespace ostrel {

// A Scalar node's value: Null, Bool, Int, BigInt (decimal text), Float or
// String; Null for every other node. Texts borrow the node.
YamlValue scalar_value(const InstanceNode& node, bool yaml11);

// The whole node as a plain value (collections included); Null nodes are Null.
YamlValue node_to_yaml_value(const InstanceNode& node, bool yaml11);

// The identity of the node's value as a mapping key (merge_key_identity,
// value/key_identity.hpp): equal for two nodes exactly when the dict every
// reader of the document makes holds them as one key (1, 1.0 and true are
// one key, "1" another); none for a key equal to no other (a NaN).
std::optional<std::string> canonical_node_key(const InstanceNode& node, bool yaml11);

}  // namespace ostrel
