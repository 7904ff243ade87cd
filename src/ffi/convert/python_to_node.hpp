// Python values to new round-trip nodes: what an assignment into a document
// puts in the trees.
//
// The first rule that takes the value decides: None is a synthetic Null
// (written in the document's null style); a bool (or an object taken as one,
// such as a numpy bool) the plain "true" or "false"; an integer, or an object
// with __index__, its decimal digits, plain, exact at any size; a float, or
// an object with __float__, the one float text of the writers, plain; a str
// a scalar in the style choose_scalar_style picks for the document; a list a
// block Sequence and a dict a block Mapping of their converted entries. Any
// other object (tuples, sets, bytes, tags) is refused with TypeError.
//
// New nodes carry no anchor, tag, comments or position, and are not marked
// modified: the edit that places them marks what it changes. Mapping keys
// follow the same rules, except that None becomes the plain scalar "null":
// a key every reader takes as None, written alike in every null style.
//
// The conversion calls the value's own Python code (__index__, __float__,
// __repr__, a str subclass's methods), which may change the containers being
// converted: lists are read by index with their size checked at each step
// and dicts through a copy of their items. Nesting deeper than
// kMaxEncodeDepth levels (a self-reference) is refused; every level keeps
// the interpreter's reserve, for the Python code it may call.
#pragma once

#include <cstdint>
#include <optional>

#include "ffi/runtime/py_ref.hpp"
#include "nodes/yaml_node.hpp"
#include "resolver/resolver.hpp"

namespace ostrel {
}

namespace ostrel::ffi {

// Names the document an edit holds, and the handles on it, for the message
// of a value refused by the conversion.
class EditedObjectNames {
public:
    virtual ~EditedObjectNames() = default;
    // The repr of `object` when it is that document or one of its handles;
    // an empty PyRef, with no error set, for any other object.
    virtual PyRef repr_of(PyObject* object) const = 0;
    // The repr of `object` as the interpreter forms it (a tuple or a set
    // formats its items' reprs), with that document and its handles named
    // as repr_of names them.
    virtual PyRef repr_with_handles(PyObject* object) const = 0;
};

// The document settings a new node follows.
struct NodeStyleSettings {
    bool prefer_double_quotes = true;  // the document was loaded without OPT_SINGLE_QUOTES
    ResolverMode mode = ResolverMode::Yaml12Core;
    // The document reads untagged plain timestamps as dates: a str of that
    // shape is quoted, to stay a str.
    bool timestamps = false;
    // How the document being edited (whose exclusive borrow the caller holds)
    // and its handles are named when they are refused as values: without a
    // borrow, which their own repr would take. Supplied by the handle
    // classes; none outside an edit.
    const EditedObjectNames* edited = nullptr;
};

// The node for `value`, or none with the Python error set.
std::optional<YamlNode> python_to_node(PyObject* value, const NodeStyleSettings& settings, std::uint32_t depth = 0);

// The node for `key` as a new mapping key (None is the scalar "null").
std::optional<YamlNode> python_key_to_node(PyObject* key, const NodeStyleSettings& settings, std::uint32_t depth = 0);

}  // namespace ostrel::ffi
