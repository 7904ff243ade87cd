// The three round-trip document classes: OstrelDocument, OstrelDocumentView
// and OstrelNode.
//
// An OstrelDocument owns a DocumentPayload (roundtrip/document_payload.hpp):
// the node trees of a round-trip load, the loaded text they borrow from, the
// file table of a directive load and the load's options. Every member takes
// the document's borrow flag for its duration: shared to read, exclusive to
// change the payload; the flag is what stops Python code called back during
// one operation (a key's __eq__, __hash__ or __index__) from editing or
// reading half-changed trees.
//
// The handles (OstrelDocumentView, OstrelNode) hold a strong reference to
// their document, the index of the document of the stream they address and
// a path that they walk again from that root on every access; they never
// point into the trees (ffi/classes/handles.hpp).
#pragma once

#include <cstdint>

#include "ffi/runtime/borrow.hpp"
#include "ffi/runtime/py_ref.hpp"
#include "nodes/node_path.hpp"
#include "roundtrip/document_payload.hpp"

namespace ostrel::ffi {

struct DocumentObject {
    PyObject_HEAD
        // Shared for reading (dumps, dump_includes, to_yaml), exclusive for edits.
        BorrowFlag borrow;
    // Owned; set for every instance (instances are made only by loads).
    DocumentPayload* payload;
};

// The record of both handle classes. `path` is constructed in place when the
// object is made and destroyed with it.
struct HandleObject {
    PyObject_HEAD BorrowFlag borrow;
    PyObject* document;  // strong; an OstrelDocument
    std::uint32_t document_index;
    NodePath path;
};

// The process-wide types, made on first use.
PyTypeObject* document_type();
PyTypeObject* document_view_type();
PyTypeObject* node_type();

inline bool is_document(PyObject* object) { return PyObject_TypeCheck(object, document_type()); }
inline bool is_document_view(PyObject* object) { return PyObject_TypeCheck(object, document_view_type()); }
inline bool is_node(PyObject* object) { return PyObject_TypeCheck(object, node_type()); }

inline DocumentObject* as_document(PyObject* object) { return reinterpret_cast<DocumentObject*>(object); }

// A new OstrelDocument that takes over `payload`.
PyRef make_document(DocumentPayload&& payload);

// The document's bytes as to_yaml gives them: the loaded text while nothing
// was edited, else the re-emitted stream. The caller holds a shared borrow.
PyRef document_yaml_bytes(const DocumentPayload& payload);

// The document as plain Python objects (to_dict). The caller holds a shared
// borrow.
PyRef document_to_python(const DocumentPayload& payload);

// The payload of an OstrelDocument.
inline DocumentPayload& payload_of(PyObject* document) { return *as_document(document)->payload; }

}  // namespace ostrel::ffi
