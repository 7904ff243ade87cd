// Round-trip node trees to plain Python values: what an OstrelDocument gives
// back from to_dict, keys and len, and (later) what handles read.
//
// Scalars resolve under the document's resolver mode (an untagged plain
// timestamp becomes a date or datetime when the document reads timestamps);
// sequences become lists, mappings dicts with "<<" merge keys applied, and
// aliases the object already made for their anchor in this conversion, else
// a conversion of the anchor table's copy, else None. A later key equal in
// Python replaces the value and keeps the first key's place. Keys that are
// collections become tuples (a mapping a tuple of (key, value) tuples), so
// every key is hashable.
//
// Everything runs with the interpreter lock held and calls no Python code of
// the caller's, so it has no failure of its own: an empty PyRef means the
// interpreter could not make an object (memory exhaustion). Recursion goes
// through the stack guard at every level, keeping the interpreter's reserve
// (ffi/runtime/interpreter_stack.hpp).
#pragma once

#include <string>
#include <vector>

#include "common/hash.hpp"
#include "ffi/runtime/py_ref.hpp"
#include "nodes/anchor_table.hpp"
#include "nodes/yaml_node.hpp"
#include "resolver/resolver.hpp"

namespace ostrel::ffi {

// The settings every step of one conversion passes down.
struct NodeConversion {
    ResolverMode mode = ResolverMode::Yaml12Core;
    bool timestamps = false;
    const AnchorTable* anchors = nullptr;  // never null during a conversion
};

// Anchor name -> the object made for the node that carries it, so that
// aliases converted after it share it. One per conversion.
using AnchorObjectCache = SeededMap<std::string, PyRef>;

PyRef node_to_python(const YamlNode& node, const NodeConversion& conversion, AnchorObjectCache& cache);

// The hashable form of a mapping key: aliases followed through the table,
// sequences as tuples, mappings as tuples of pairs.
PyRef key_node_to_python(const YamlNode& key, const NodeConversion& conversion, AnchorObjectCache& cache);

PyRef scalar_value_to_python(const ScalarValue& value);

// The key is a merge key: tagged "!!merge" (either spelling), or an
// untagged plain "<<".
bool is_merge_key(const YamlNode& key);

// The distinct keys of a mapping's pairs, in first-seen order, as their
// plain values (a sequence key as a list); keys equal in Python count once.
PyRef mapping_keys_list(const std::vector<NodePair>& pairs, const NodeConversion& conversion);

}  // namespace ostrel::ffi
