// OstrelAnnotatedDict and OstrelAnnotatedList: genuine dict and list
// subclasses that also carry where their node came from. Annotated loads
// return them for mappings and sequences; copy, deepcopy and pickle keep the
// annotations through __reduce__ / __setstate__.
//
// The dict extends the dict instance layout with its AnnotationData; the
// list keeps it as opaque type data (PyObject_GetTypeData), so the list
// layout itself stays the interpreter's. Memory from the allocator is
// zeroed, which is a valid empty annotation: numbers 0, texts absent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ffi/runtime/borrow.hpp"
#include "ffi/runtime/py_ref.hpp"

namespace ostrel::ffi {

// Where a node came from. Lines and columns count from 1, offsets from 0 in
// bytes; texts are str objects or empty when absent. The numbers are 64-bit
// on every platform: a pickled annotation restores the same on 32-bit x86 as
// on x86-64.
struct AnnotationFields {
    std::uint64_t line = 0;
    std::uint64_t column = 0;
    PyRef file;
    std::uint64_t end_line = 0;
    std::uint64_t end_column = 0;
    PyRef source_tag;     // the directive or custom tag that produced the node
    PyRef source_target;  // the directive's argument
    std::uint64_t offset = 0;
    std::uint64_t end_offset = 0;
};

// What an instance stores: the fields with owned str references (nullptr
// when absent) and the borrow flag that guards __setstate__ against reads.
struct AnnotationData {
    std::uint64_t line;
    std::uint64_t column;
    PyObject* file;
    std::uint64_t end_line;
    std::uint64_t end_column;
    PyObject* source_tag;
    PyObject* source_target;
    std::uint64_t offset;
    std::uint64_t end_offset;
    BorrowFlag borrow;
};

PyTypeObject* annotated_dict_type();
PyTypeObject* annotated_list_type();

// New, empty containers carrying `fields`. Empty PyRef with the error set
// when the interpreter cannot allocate them.
PyRef make_annotated_dict(AnnotationFields fields);
PyRef make_annotated_list(AnnotationFields fields);

// The annotation of an instance of either class.
AnnotationData* annotation_data(PyObject* self);

namespace detail {
// Shared by the two classes (annotation.cpp).
extern PyGetSetDef annotation_getset[];
void store_annotation(AnnotationData* data, AnnotationFields&& fields) noexcept;
void clear_annotation(AnnotationData* data) noexcept;
// The 9-tuple of the fields, in pickle-state order.
PyRef annotation_state(PyObject* self);
// __setstate__(state) for either class.
PyObject* annotation_setstate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
}  // namespace detail

}  // namespace ostrel::ffi
