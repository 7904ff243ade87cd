// OstrelTag: a custom-tagged value crossing the boundary in both directions.
// Loads make one for a custom tag that no callback takes (with
// OPT_PASSTHROUGH_TAG); dumps writes one back as "!tag value".
#pragma once

#include <string_view>

#include "ffi/runtime/py_ref.hpp"

namespace ostrel::ffi {

struct TagObject {
    PyObject_HEAD PyObject* tag;  // exact str, valid UTF-8, fixed at construction
    PyObject* value;              // strong reference; nullptr only after the GC cleared it
};

PyTypeObject* tag_type();

inline bool is_tag(PyObject* object) { return Py_IS_TYPE(object, tag_type()); }

// A new OstrelTag holding `tag` (UTF-8) and `value` (consumed), without going
// through __new__. Empty with the error set on failure.
PyRef make_tag(std::string_view tag, PyRef value);

// The tag text of an OstrelTag, valid while the object lives.
std::string_view tag_text(PyObject* tag) noexcept;
// The value of an OstrelTag, borrowed (None after the GC cleared it).
PyObject* tag_value(PyObject* tag) noexcept;

}  // namespace ostrel::ffi
