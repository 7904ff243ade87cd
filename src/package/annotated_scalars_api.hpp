// The C entry of ostrel._annotated_scalars, for the package's other native
// module: annotated loads make one instance per scalar, and calling a class
// with eleven boxed arguments costs more than the rest of the load.
//
// The module publishes a capsule named kApiCapsuleName (the attribute
// `_C_API`) holding an AnnotatedScalarsApi. `make` builds exactly what the
// class's call with the eleven positional arguments builds; a caller uses
// it only for the classes the API names (identity), so whoever replaced a
// class in the package still gets their class called.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstddef>

namespace ostrel::package {

inline constexpr char kApiCapsuleName[] = "ostrel._annotated_scalars._C_API";
inline constexpr unsigned kApiVersion = 1;

// The annotation of a new instance, in the units of the class's arguments.
// Texts are borrowed exact str objects, nullptr for None; `style` is one of
// the five style names.
struct ScalarFields {
    std::size_t line = 0;
    std::size_t column = 0;
    PyObject* file = nullptr;
    std::size_t end_line = 0;
    std::size_t end_column = 0;
    PyObject* style = nullptr;
    PyObject* source_tag = nullptr;
    PyObject* source_target = nullptr;
    std::size_t offset = 0;
    std::size_t end_offset = 0;
};

enum ScalarClassIndex : unsigned { kStrClass = 0, kIntClass = 1, kFloatClass = 2 };

struct AnnotatedScalarsApi {
    unsigned version;  // kApiVersion
    std::size_t size;  // sizeof(AnnotatedScalarsApi)
    // OstrelAnnotatedStr, OstrelAnnotatedInt, OstrelAnnotatedFloat of the module.
    PyObject* classes[3];
    // A new instance of `cls`, one of `classes`, for `value`, an exact str,
    // int or float to match: nullptr with the error set when memory runs out.
    PyObject* (*make)(PyObject* cls, PyObject* value, const ScalarFields* fields);
    // The same for an OstrelAnnotatedStr of `size` bytes of valid UTF-8.
    PyObject* (*make_str)(PyObject* cls, const char* utf8, Py_ssize_t size, const ScalarFields* fields);
};

}  // namespace ostrel::package
