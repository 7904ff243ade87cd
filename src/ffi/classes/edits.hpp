// Item assignment and deletion on round-trip documents and views, and the
// pieces the cursor's edits share with them.
//
// Every operation does everything that may run Python code first (index and
// key conversion, a key's __eq__, the value's conversion to nodes) while the
// caller's exclusive borrow keeps the trees as they are, and only then
// changes them. A change that would take an alias from the definition it is
// bound to is refused before it is made (roundtrip/node_edits.hpp), so a
// failed edit leaves the trees, their marks and `to_yaml` exactly as they
// were.
//
// A replaced node keeps its comments, anchor and tag; new entries are
// appended; every node made or changed is marked `modified` (a deletion
// marks its container).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ffi/runtime/py_ref.hpp"
#include "nodes/node_path.hpp"
#include "roundtrip/document_payload.hpp"
#include "roundtrip/node_edits.hpp"

namespace ostrel::ffi {

// A sequence or document index: an int, a bool or an object with __index__,
// from 0 to 4294967295; the interpreter's TypeError or OverflowError
// otherwise.
std::optional<std::uint32_t> key_to_index(PyObject* key);

// Assignment (`value` given) or deletion (`value` nullptr) of `key` in the
// container that `path` leads to in document `index`. KeyError `stale` when
// the path leads nowhere. False with the error set.
bool edit_item(DocumentPayload& payload, std::uint32_t index, const NodePath& path, PyObject* key, PyObject* value,
               const char* stale);

// Assignment or deletion of a whole document of the stream by its index.
bool edit_document(DocumentPayload& payload, PyObject* key, PyObject* value);

// The value setter: the node that `path` leads to replaced by the node made
// from `value`, keeping its comments, anchor and tag.
bool replace_with_value(DocumentPayload& payload, std::uint32_t index, const NodePath& path, PyObject* value);

// Whether `fresh` may take the place of the node that `path` leads to from
// `root`: ValueError "maximum nesting depth (1000) exceeded" (false) when the
// file that writes it would then nest deeper than the loader reads.
bool replacement_fits(const YamlNode& root, const NodePath& path, const YamlNode& fresh);

// The node that `path` leads to in document `index` was changed in place
// (or changed and put back): when it is a mapping key, its mapping's key
// index is dropped, since it may have been built from the key as it stood
// in between.
void forget_key_node(DocumentPayload& payload, std::uint32_t index, const NodePath& path);

// ValueError for an alias that an edit would leave without its anchor.
void raise_dangling_alias(const std::string& name);

// The exception of a refusal of the trees (roundtrip/node_edits.hpp):
// KeyError "stale node" for a path that leads nowhere, else ValueError with
// the refusal's message.
void raise_edit_refusal(const EditRefusal& refusal);

// ValueError with `message` filled with `particulars`.
void raise_value_error(const char* message, std::initializer_list<std::string_view> particulars);

// Remembers whether the payload was edited before a change that may be
// undone: an undone change gives the mark back.
class EditMark {
public:
    explicit EditMark(DocumentPayload& payload) : payload_(payload), was_(payload.edited) { payload.note_edit(); }
    void undo() noexcept { payload_.edited = was_; }

private:
    DocumentPayload& payload_;
    bool was_;
};

}  // namespace ostrel::ffi
