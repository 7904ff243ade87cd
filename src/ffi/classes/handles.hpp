// What the handle classes share: making handles, matching Python keys with
// mapping keys, item access, and the errors of a failed access.
//
// A handle (OstrelDocumentView or OstrelNode, the HandleObject record) holds
// its document, the index of the document of the stream it addresses, and a
// path from that root (roundtrip/document_paths.hpp). Every operation
// borrows the handle, then the document, walks the path again and fails with
// "stale node" or "stale view" when it leads nowhere.
//
// Python keys meet mapping keys in two ways:
//  - item access (`[]`, `get`) compares by resolved value: the key node's
//    plain value == the Python key, so 1 finds `1`, `0x1`, `1.0` and `true`,
//    "1" only a key that reads as the string "1", and None `~`, `null` and
//    an empty key (nodes/scalar_key.hpp). Errors raised by the
//    key's own __eq__ or __bool__ count as no match. For duplicate keys the
//    last matching pair wins; the path step then names that pair by its key
//    text and its rank among the pairs with that text, so the value handed
//    back is the matched pair's even when an earlier pair shares its text.
//  - `in`, cursor indexing and `locate` compare raw key text, str keys only;
//    an empty key's text is the empty text.
// Either way a key that is an alias of a scalar matches as that scalar, as
// converting the mapping reads it (nodes/scalar_key.hpp); a path names its
// pair by the alias's name (nodes/node_path.hpp).
//
// Item access gives a new view for a Sequence or Mapping (an alias of one
// included: its path ends at the alias) and the plain Python value of
// anything else. A view or cursor whose node is an alias reads as the
// anchored node it is bound to (nodes/alias_bindings.hpp) for item access,
// `in`, keys, len and walk; what it hands out from there carries the
// anchored node's path.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ffi/classes/document.hpp"
#include "ffi/convert/node_to_python.hpp"
#include "ffi/convert/python_to_node.hpp"
#include "ffi/runtime/borrow.hpp"
#include "ffi/runtime/py_ref.hpp"
#include "nodes/anchor_table.hpp"
#include "nodes/node_path.hpp"

namespace ostrel::ffi {

// The borrows of a reading operation on a handle: the handle shared, then
// its document shared. A refused handle borrow is RuntimeError "Already
// mutably borrowed", or the panic exception for item access
// (`handle_panics`); a refused document borrow is always the panic
// exception. Both are given back when the record goes.
struct HandleRead {
    SharedBorrow handle_borrow;
    SharedBorrow document_borrow;
    HandleObject* handle;
    const DocumentPayload* payload;

    // The node the handle's path leads to now, or nullptr (stale).
    const YamlNode* resolve() const;
    // The anchor table of the handle's document (which must exist).
    AnchorTable anchor_table() const { return payload->anchor_table(handle->document_index); }
};
// A shared borrow of the handle itself: with `handle_panics` a refused one
// raises the panic exception, otherwise it is an ordinary error (nullopt).
std::optional<SharedBorrow> borrow_handle(HandleObject* handle, bool handle_panics);
std::optional<HandleRead> borrow_for_reading(PyObject* self, bool handle_panics);

// The node a reading operation acts on; KeyError `stale` when the path leads
// nowhere.
const YamlNode* resolve_or_raise(const HandleRead& read, const char* stale);

// New handles on `document` (an OstrelDocument), with a new reference to it.
PyRef make_view(PyObject* document, std::uint32_t index, NodePath path);
PyRef make_node(PyObject* document, std::uint32_t index, NodePath path);

// The conversion settings of the document, with `anchors` for its aliases.
inline NodeConversion conversion_for(const DocumentPayload& payload, AnchorTable& anchors) {
    NodeConversion conversion;
    conversion.mode = payload.resolver_mode;
    conversion.timestamps = payload.timestamps;
    conversion.anchors = &anchors;
    return conversion;
}

// The step for a Python key used as a path step: an integer in the unsigned
// 32-bit range (int, bool or __index__) is a sequence position, a str a key
// text; anything else fails with TypeError "mapping keys must be str or int".
std::optional<PathSegment> key_to_segment(PyObject* key);

// The slots (nodes/slot_vector.hpp) of the pairs of `mapping` whose key
// matches `key` by resolved value, as item access compares them, in
// ascending order; with `last_only` at most the last of them. In a mapping
// with a key index (nodes/key_index.hpp) an exact str is looked up by its
// text, None, bools, exact ints and floats by their Python identity; other
// keys are compared with every pair. None with the error set when a comparison raised an error
// that is no "no match" (ordinary_failure.hpp).
std::optional<std::vector<std::size_t>> matching_pairs(const YamlNode& mapping, PyObject* key,
                                                       const NodeConversion& conversion, bool last_only);

// The last of them; none when no pair matches, or with the error set as
// above (check PyErr_Occurred).
std::optional<std::size_t> last_matching_pair(const YamlNode& mapping, PyObject* key,
                                              const NodeConversion& conversion);

// The number of distinct keys of `mapping` (keys that compare equal in
// Python count once), as `keys()` lists them; -1 with the error set.
Py_ssize_t distinct_key_count(const YamlNode& mapping, const NodeConversion& conversion);

// Raw key text: 1 when `node` is a Mapping and some pair's key (a Scalar, an
// empty key, or an alias as what it stands for in `anchors`' document) has
// exactly the text of `key`, a str; anything else is 0, but for -1 with an
// error to pass on (MemoryError) pending.
int has_key_text(const YamlNode& node, PyObject* key, AnchorTable& anchors);

// The step from `node` by `segment` as the cursor's indexing and `locate`
// take it: a key step on a Mapping goes to the last pair whose key reads as
// the step's text (an alias key as what it stands for), and becomes that
// pair's own step; any other step stays as it is. False when it leads
// nowhere.
bool text_step(const YamlNode& node, PathSegment& segment, AnchorTable& anchors);

// KeyError with str(key) (a placeholder when str() fails).
void raise_key_error(PyObject* key);
// The error of a failed access on `container`: IndexError "index out of
// range" on a Sequence, else the KeyError above.
void raise_key_error_for(const YamlNode& container, PyObject* key);

// Item access with `key` on `node`, which `path` reaches in document
// `index`: a new view (the path extended by one step) or a plain value; an
// empty PyRef with the error set.
PyRef lookup_child(PyObject* document, std::uint32_t index, const NodePath& path, const YamlNode& node, PyObject* key,
                   const NodeConversion& conversion);

// What item access returns for `node`, reached by `path`.
PyRef view_or_value(PyObject* document, std::uint32_t index, NodePath path, const YamlNode& node,
                    const NodeConversion& conversion);

// The node a container operation acts on: `node` itself, or for an alias
// the anchored node it is bound to and that node's path (when a path
// reaches it).
struct HandleTarget {
    const YamlNode* node;
    NodePath path;
};
HandleTarget follow_alias(const DocumentPayload& payload, std::uint32_t index, const YamlNode& node,
                          const NodePath& path, AnchorTable& anchors);

// The kind name of a node in reprs: "scalar", "sequence", "mapping",
// "alias" or "null".
const char* kind_name(const YamlNode& node) noexcept;

// The repr of `object` when it is the OstrelDocument whose payload is
// `edited` or a handle on that document, read without taking a borrow: for
// an edit that holds the document's exclusive borrow and has not begun to
// change its trees, while it converts a value that holds such an object. An
// empty PyRef, with no error set, for any other object (whose own repr
// applies).
PyRef repr_within_edit(PyObject* object, const DocumentPayload& edited);

// Names the document of an edit and its handles for the conversion of a
// refused value (convert/python_to_node.hpp), as repr_within_edit does.
class HandleNames final : public EditedObjectNames {
public:
    explicit HandleNames(const DocumentPayload& edited) noexcept : edited_(edited) {}
    PyRef repr_of(PyObject* object) const override { return repr_within_edit(object, edited_); }
    PyRef repr_with_handles(PyObject* object) const override;

private:
    const DocumentPayload& edited_;
};

// While one lives, the reprs of the document whose payload is `edited` and of
// handles on it are formed as repr_within_edit forms them, also when the
// interpreter asks for them itself: for the repr of a refused value that
// holds them (a tuple or a set of views), which formats its items' reprs.
class ReprWithinEdit {
public:
    explicit ReprWithinEdit(const DocumentPayload* edited) noexcept;
    ~ReprWithinEdit();
    ReprWithinEdit(const ReprWithinEdit&) = delete;
    ReprWithinEdit& operator=(const ReprWithinEdit&) = delete;

private:
    const DocumentPayload* previous_;
};

// The repr of `self` (a document or a handle) while a ReprWithinEdit of its
// document lives on this thread; an empty PyRef, with no error set, otherwise.
PyRef repr_during_edit(PyObject* self);

// The 1-based (line, column, end line, end column) of a node.
PyRef range_tuple(const YamlNode& node);

}  // namespace ostrel::ffi
