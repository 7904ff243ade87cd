// Round-trip node trees to plain Python values: what an OstrelDocument and
// its handles give back from item access, to_dict, keys, len and walk.
//
// Scalars resolve under the document's resolver mode (an untagged plain
// timestamp becomes a date or datetime when the document reads timestamps);
// sequences become lists, mappings dicts with "<<" merge keys applied, and
// an alias the object made for the node it is bound to
// (nodes/alias_bindings.hpp), None when it is bound to nothing. An anchored
// node is converted once per operation, when it is met or when an alias
// bound to it is, so every alias of it shares one object: a part of a
// document converts to what converting the whole gives for that part, and
// an alias bomb costs no more than its text. A later key equal in Python
// replaces the value and keeps the first key's place. Keys that are
// collections become tuples (a mapping a tuple of (key, value) tuples), so
// every key is hashable; a key read through an alias is built out in full
// under the anchor table's key budget and hop limit.
//
// Everything runs with the interpreter lock held and calls no Python code of
// the caller's. An empty PyRef means the interpreter could not make an
// object (memory exhaustion), or ValueError "alias expansion too large" from
// a key past the limits. Recursion goes
// through the stack guard at every level, keeping the interpreter's reserve
// (ffi/runtime/interpreter_stack.hpp).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ffi/runtime/py_ref.hpp"
#include "nodes/anchor_table.hpp"
#include "nodes/yaml_node.hpp"
#include "resolver/resolver.hpp"

namespace ostrel::ffi {

// The settings every step of one conversion passes down.
struct NodeConversion {
    // Drops the objects kept below within the interpreter's reserve: they
    // may be keys and values nested far deeper than any text.
    ~NodeConversion();

    ResolverMode mode = ResolverMode::Yaml12Core;
    bool timestamps = false;
    // The anchor table of the document being converted (built on demand:
    // nothing is done until an alias is met); never null during a conversion.
    AnchorTable* anchors = nullptr;
    // The objects made for anchored nodes that aliases led to in this
    // operation, and the key forms of anchored nodes read as keys through
    // aliases: an anchored node that many aliases stand for is converted
    // once.
    mutable std::unordered_map<const YamlNode*, PyRef> definition_values;
    mutable std::unordered_map<const YamlNode*, std::pair<PyRef, std::uint32_t>> expanded_keys;
    // Entries that merge keys copied so far in this conversion: chains of
    // merges copy quadratically many, which the plain decoder's alias budget
    // bounds too.
    mutable std::uint64_t merged_entries = 0;
};

// Anchored node -> the object made for it, so that the aliases bound to it
// and converted after it share it. One per conversion.
using AnchorObjectCache = std::unordered_map<const YamlNode*, PyRef>;

PyRef node_to_python(const YamlNode& node, const NodeConversion& conversion, AnchorObjectCache& cache);

// The hashable form of a mapping key: aliases followed through the table,
// sequences as tuples, mappings as tuples of pairs.
PyRef key_node_to_python(const YamlNode& key, const NodeConversion& conversion, AnchorObjectCache& cache);
// The same; `nesting` receives how deep its tuples nest (0 for a scalar),
// for set_key_item.
PyRef key_node_to_python(const YamlNode& key, const NodeConversion& conversion, AnchorObjectCache& cache,
                         std::uint32_t& nesting);

// dict[key] = value for a key whose tuples nest `key_nesting` deep: deep
// keys are hashed on a fresh stack segment. -1 with the error set.
int set_key_item(PyObject* dict, PyObject* key, PyObject* value, std::uint32_t key_nesting);

// Merges the value of a "<<" key into `target`: None adds nothing, a dict
// (or subclass) its entries where `target` holds no equal key, a list each
// item in turn. What cannot merge becomes `leftover` (a list of the items'
// leftovers, for a list; nothing when all merged). Each entry merged counts
// in `merged`; past the alias budget (kAliasNodeBudget) the merge stops:
// OstrelParseError "document expands to too many nodes (possible alias
// bomb)" at `at` (the merge key). False with the error set when that happens
// or a lookup or insertion fails.
bool merge_dict_into(PyObject* target, PyObject* value, PyRef& leftover, std::uint64_t& merged, const Span& at);

// Keeps a merge key's leftover under the key itself: stored as it is the
// first time (unless an ordinary equal key came first), then gathered into
// a list. `preserved` is per mapping.
bool apply_merge_key(PyObject* target, PyObject* key, PyRef leftover, bool& preserved, std::uint32_t key_nesting);

PyRef scalar_value_to_python(const ScalarValue& value);

// The value of a Scalar or Null node (which node_to_python gives too, for
// any node): it needs neither the anchor table nor a stack reserve.
PyRef leaf_to_python(const YamlNode& node, const NodeConversion& conversion);

// The key is a merge key: tagged "!!merge" (either spelling), or an
// untagged plain "<<".
bool is_merge_key(const YamlNode& key);

// The distinct keys of a mapping's pairs, in first-seen order, as their
// plain values (a sequence key as a list); keys equal in Python count once.
PyRef mapping_keys_list(const NodePairs& pairs, const NodeConversion& conversion);

}  // namespace ostrel::ffi
