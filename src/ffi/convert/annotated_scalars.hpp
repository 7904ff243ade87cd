// Making the package's annotated scalars: OstrelAnnotatedStr, OstrelAnnotatedInt
// and OstrelAnnotatedFloat, for annotated loads.
//
// The classes belong to the package, not to this module: each is looked up
// as an attribute of the imported `ostrel` module the first time it is
// needed and kept for the process. A failed import or a missing attribute is
// returned as the Python error and leaves the class unknown, so the next use
// tries again.
//
// Each instance is made by calling the class with exactly eleven positional
// arguments, in this order: value, line, column, file, end_line, end_column,
// style ("plain", "single", "double", "literal" or "folded"), source_tag,
// source_target, offset, end_offset. Lines and columns count from 1, offsets
// from 0 in bytes. Whatever the call returns is the result.
#pragma once

#include <cstddef>
#include <string_view>

#include "ffi/runtime/py_ref.hpp"
#include "scanner/events.hpp"

namespace ostrel::ffi {

enum class AnnotatedScalarClass : unsigned char { Str = 0, Int = 1, Float = 2 };

// The position and provenance passed with the value. Texts are borrowed
// (nullptr stands for None).
struct ScalarAnnotation {
    std::size_t line = 0;
    std::size_t column = 0;
    PyObject* file = nullptr;
    std::size_t end_line = 0;
    std::size_t end_column = 0;
    ScalarStyle style = ScalarStyle::Plain;
    PyObject* source_tag = nullptr;
    PyObject* source_target = nullptr;
    std::size_t offset = 0;
    std::size_t end_offset = 0;
};

// The class, borrowed for the process, or nullptr with the error set.
PyObject* annotated_scalar_class(AnnotatedScalarClass which);

// Calls the class with `value` (borrowed) and the annotation. Empty with the
// error set when the lookup or the call fails.
PyRef make_annotated_scalar(AnnotatedScalarClass which, PyObject* value, const ScalarAnnotation& annotation);

// The same for an OstrelAnnotatedStr of `text` (valid UTF-8).
PyRef make_annotated_str(std::string_view text, const ScalarAnnotation& annotation);

}  // namespace ostrel::ffi
