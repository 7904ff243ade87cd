// The owned-reference type of the Python-facing code.
//
// A `PyRef` holds one strong reference (or nothing) and releases it when it
// goes out of scope. Functions of src/ffi/ that create objects return a
// `PyRef`; an empty one means "failed, and the Python error is set" (the C
// API's own convention, kept so results pass straight through). Borrowed
// references stay plain `PyObject*` and are never stored past the call that
// lent them without `PyRef::borrow`.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

namespace ostrel::ffi {

class PyRef {
public:
    constexpr PyRef() noexcept = default;

    // Takes over a new reference (nullptr gives an empty PyRef).
    static PyRef steal(PyObject* object) noexcept { return PyRef(object); }
    // Takes a new strong reference to a borrowed object.
    static PyRef borrow(PyObject* object) noexcept {
        Py_XINCREF(object);
        return PyRef(object);
    }

    PyRef(const PyRef& other) noexcept : object_(other.object_) { Py_XINCREF(object_); }
    PyRef(PyRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    PyRef& operator=(PyRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~PyRef() { Py_XDECREF(object_); }

    PyObject* get() const noexcept { return object_; }
    // Gives up ownership: the caller now owns the reference.
    [[nodiscard]] PyObject* release() noexcept { return std::exchange(object_, nullptr); }
    void reset() noexcept { Py_CLEAR(object_); }

    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    explicit PyRef(PyObject* object) noexcept : object_(object) {}

    PyObject* object_ = nullptr;
};

// A new reference to None: the usual "no value" result of a function.
inline PyRef none() noexcept { return PyRef::borrow(Py_None); }

}  // namespace ostrel::ffi
