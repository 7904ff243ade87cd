// Slots shared by the handle classes (OstrelDocumentView, OstrelNode): both
// keep a strong reference to their document and take part in garbage
// collection through it.
#pragma once

#include "ffi/classes/document.hpp"
#include "ffi/classes/type_support.hpp"
#include "ffi/runtime/entry.hpp"

namespace ostrel::ffi {

template <class Handle>
int handle_traverse(PyObject* self, visitproc visit, void* arg) {
    return guarded([&] {
        Py_VISIT(Py_TYPE(self));
        Py_VISIT(reinterpret_cast<Handle*>(self)->document);
        return 0;
    });
}

template <class Handle>
int handle_clear(PyObject* self) {
    return guarded([&] {
        Py_CLEAR(reinterpret_cast<Handle*>(self)->document);
        return 0;
    });
}

template <class Handle>
void handle_dealloc(PyObject* self) {
    guarded([&] {
        PyObject_GC_UnTrack(self);
        Py_CLEAR(reinterpret_cast<Handle*>(self)->document);
        dealloc_plain_instance(self);
    });
}

inline constexpr unsigned kHandleTypeFlags =
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_HAVE_GC;

}  // namespace ostrel::ffi
