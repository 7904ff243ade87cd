// The method records of the eight module functions, in the order the module
// adds them.
#pragma once

#include <span>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace ostrel::ffi {

std::span<PyMethodDef> module_function_definitions();

}  // namespace ostrel::ffi
