// Slots shared by the handle classes (OstrelDocumentView, OstrelNode): both
// keep a strong reference to their document, take part in garbage
// collection through it, and own their path.
#pragma once

#include <memory>

#include "ffi/classes/document.hpp"
#include "ffi/runtime/entry.hpp"
#include "ffi/values/type_support.hpp"

namespace ostrel::ffi {

inline HandleObject* as_handle(PyObject* object) { return reinterpret_cast<HandleObject*>(object); }

inline int handle_traverse(PyObject* self, visitproc visit, void* arg) {
    return guarded([&] {
        Py_VISIT(Py_TYPE(self));
        Py_VISIT(as_handle(self)->document);
        return 0;
    });
}

inline int handle_clear(PyObject* self) {
    return guarded([&] {
        Py_CLEAR(as_handle(self)->document);
        return 0;
    });
}

inline void handle_dealloc(PyObject* self) {
    guarded([&] {
        PyObject_GC_UnTrack(self);
        Py_CLEAR(as_handle(self)->document);
        std::destroy_at(&as_handle(self)->path);
        dealloc_plain_instance(self);
    });
}

inline constexpr unsigned kHandleTypeFlags =
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_HAVE_GC;

}  // namespace ostrel::ffi
