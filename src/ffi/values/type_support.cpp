/*
 * Makes heap types on first use and frees instances of them, releasing each instance's reference
 * to its type.
 */
#include "ffi/values/type_support.hpp"

#include <string>

#include "ffi/runtime/entry.hpp"

namespace ostrel::ffi {

PyTypeObject* lazy_type(LazyObject& cell, PyType_Spec& spec, PyTypeObject* base, std::string_view class_name) {
    PyObject* type = cell.get_or_try_init(
        [&] { return PyRef::steal(PyType_FromSpecWithBases(&spec, reinterpret_cast<PyObject*>(base))); });
    if (!type) {
        std::string message = "An error occurred while initializing class ";
        message += class_name;
        panic(message);
    }
    return reinterpret_cast<PyTypeObject*>(type);
}

void dealloc_plain_instance(PyObject* self) noexcept {
    PyTypeObject* type = Py_TYPE(self);
    // tp_free releases the memory; the type was read before that so its reference can still be
    // dropped afterwards.
    type->tp_free(self);
    Py_DECREF(type);
}

}  // namespace ostrel::ffi
