// Helpers shared by the six classes: lazily made heap types and C-function
// casts for method tables.
#pragma once

#include <string_view>

#include "ffi/runtime/lazy_cell.hpp"

namespace ostrel::ffi {

// The type made from `spec` (on `base`, or object when nullptr) on first use
// and kept in `cell` for the process. Throws Panic ("An error occurred while
// initializing class <name>") when the interpreter cannot make it; the
// interpreter's error becomes the panic's context.
PyTypeObject* lazy_type(LazyObject& cell, PyType_Spec& spec, PyTypeObject* base, std::string_view class_name);

// The deallocator of an instance of a heap type that holds no references
// and takes no part in garbage collection.
void dealloc_plain_instance(PyObject* self) noexcept;

// Method tables store every entry as a PyCFunction; the calling convention
// flag tells the interpreter the real signature.
template <class F>
PyCFunction as_cfunction(F* function) noexcept {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

}  // namespace ostrel::ffi
