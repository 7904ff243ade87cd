// Python `str` objects from UTF-8 bytes.
#pragma once

#include <string_view>

#include "ffi/runtime/py_ref.hpp"

namespace ostrel::ffi {

// A new `str` from UTF-8 bytes that need not be NUL-terminated; empty with
// the Python error set when they are not valid UTF-8 or memory runs out.
// ASCII text (the common case) is copied straight into a one-byte string;
// other valid text is measured once (its length in characters and the
// widest character) and decoded into a string of the right width.
PyRef utf8_to_str(std::string_view text);

}  // namespace ostrel::ffi
