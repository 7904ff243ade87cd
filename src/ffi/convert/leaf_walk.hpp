// The scalar leaves of a node tree with their paths: what `walk` of a
// document or a view returns.
//
// The walk enters sequences (items by position, from 0) and mappings (the
// pairs whose key is a Scalar or an empty key, by the key's plain value;
// pairs with collection or alias keys are left out with everything below
// them). Anything else is a leaf: a Scalar, a
// Null, or an Alias, which yields the whole value it stands for without
// being entered. Each leaf gives the pair (path tuple, plain value); paths
// are relative to the start node, and key objects are shared between the
// paths that pass through them.
#pragma once

#include "ffi/convert/node_to_python.hpp"
#include "ffi/runtime/py_ref.hpp"
#include "nodes/yaml_node.hpp"

namespace ostrel::ffi {

// A new list of (path, value) 2-tuples in walk order; empty PyRef with the
// error set on failure.
PyRef walk_leaves(const YamlNode& start, const NodeConversion& conversion);

}  // namespace ostrel::ffi
