// Which failures of Python code may stand for an answer.
//
// Some steps read a failure of code they call as a result: a key whose
// __eq__ or __bool__ fails does not match, an object whose __index__ or
// __float__ fails is no integer or float, a key whose __str__ fails is shown
// by a placeholder. Only an ordinary failure says that: an Exception other
// than MemoryError. An interrupt (KeyboardInterrupt), SystemExit and
// MemoryError say nothing about the object; read as "no match" they would
// turn Ctrl-C into a wrong answer (a lookup that missed, a duplicate key
// appended), so they pass on unchanged and the step fails with them, before
// it changes anything.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace ostrel::ffi {

// Clears the pending error and returns true when it is ordinary (or when no
// error is pending); returns false, with the error still pending, when it is
// one to pass on.
inline bool clear_ordinary_failure() noexcept {
    PyObject* type = PyErr_Occurred();
    if (!type) return true;
    if (!PyErr_GivenExceptionMatches(type, PyExc_Exception) || PyErr_GivenExceptionMatches(type, PyExc_MemoryError)) {
        return false;
    }
    PyErr_Clear();
    return true;
}

}  // namespace ostrel::ffi
