// The three round-trip document classes: OstrelDocument, OstrelDocumentView
// and OstrelNode. For now they are registered, non-instantiable types: the
// round-trip documents add their payload and members here.
#pragma once

#include "ffi/runtime/borrow.hpp"
#include "ffi/runtime/py_ref.hpp"

namespace ostrel::ffi {

struct DocumentObject {
    PyObject_HEAD
        // Shared for reading (dumps, dump_includes, to_yaml), exclusive for edits.
        BorrowFlag borrow;
};

// Handles hold a strong reference to their document.
struct DocumentViewObject {
    PyObject_HEAD BorrowFlag borrow;
    PyObject* document;
};

struct NodeObject {
    PyObject_HEAD BorrowFlag borrow;
    PyObject* document;
};

// The process-wide types, made on first use.
PyTypeObject* document_type();
PyTypeObject* document_view_type();
PyTypeObject* node_type();

inline bool is_document(PyObject* object) { return PyObject_TypeCheck(object, document_type()); }
inline bool is_document_view(PyObject* object) { return PyObject_TypeCheck(object, document_view_type()); }

}  // namespace ostrel::ffi
