// What the nodes of a validation copy mean as plain values: scalars resolved
// by the rules the load resolves them by (YAML 1.2 core, YAML 1.1, or the
// PyYAML-compatible narrowing), collections converted item by item.
//
// The schema judges a value in its JSON form: dates and times stay strings
// and nothing is tagged. Mapping keys are another matter: which keys are one
// key is what the dict the load makes holds as one, so for key identity a
// date the load reads as a date is a date, and a NaN is one key with the
// NaNs copied from its own node (one object on every road).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <unordered_map>

#include "resolver/resolver.hpp"
#include "schema/instance_node.hpp"
#include "value/value.hpp"

namespace ostrel {

// A Scalar node's value: Null, Bool, Int, BigInt (decimal text), Float or
// String; Null for every other node. Texts borrow the node.
YamlValue scalar_value(const InstanceNode& node, ResolverMode mode);

// The whole node as a plain value (collections included); Null nodes are Null.
YamlValue node_to_yaml_value(const InstanceNode& node, ResolverMode mode);

// Numbers for the loaded nodes the NaNs of a copy come from, one per node,
// for one validation: what makes copies of one NaN node one key.
class NanNodeNumbers {
public:
    std::uint64_t of(const YamlNode* origin);

private:
    std::unordered_map<const YamlNode*, std::uint64_t> numbers_;
};

// The identity of the node's value as a mapping key (merge_key_identity,
// value/key_identity.hpp): equal for two nodes exactly when the dict the
// load makes holds them as one key (1, 1.0 and true are one key, "1"
// another; in the PyYAML-compatible mode a plain date another than its
// quoted text); none for a key equal to no other (a NaN of no known node).
std::optional<std::string> canonical_node_key(const InstanceNode& node, ResolverMode mode, NanNodeNumbers& nans);

}  // namespace ostrel
