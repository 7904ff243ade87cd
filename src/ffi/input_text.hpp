// The `data` argument of the reading functions (loads, loads_all,
// schema_ref, yaml_version) as one owned UTF-8 text.
//
// Accepted: a `str` (its characters, never examined for an encoding), or
// bytes in any form (`bytes`, `bytearray`, an object with a buffer of
// unsigned single bytes), decoded by scanner/input_encoding.hpp.
//
// The scanner runs with the interpreter lock released, when another thread
// may resize a bytearray or write into a buffer: such text is copied. Text
// that nobody can change while the call holds its argument (a `bytes` in
// UTF-8, the characters of an ASCII `str`) is borrowed as it is, which spares
// a copy of the whole input. Every position reported later counts in this
// text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace ostrel::ffi {

// The UTF-8 text of one call: borrowed from the (immutable) argument, or an
// owned copy. A borrowed text is valid while the caller holds the argument.
class InputText {
public:
    static InputText borrow(std::string_view text) noexcept {
        InputText t;
        t.borrowed_ = text;
        return t;
    }
    static InputText own(std::string text) noexcept {
        InputText t;
        t.owned_ = std::move(text);
        t.is_owned_ = true;
        return t;
    }
    std::string_view view() const noexcept { return is_owned_ ? std::string_view(owned_) : borrowed_; }

private:
    InputText() = default;
    std::string owned_;
    std::string_view borrowed_;
    bool is_owned_ = false;
};

// The UTF-8 text of `data`, or nullopt with the Python error set:
// TypeError for an unsupported object, OstrelDecodeError for bytes that are
// not valid in their encoding, the interpreter's UnicodeEncodeError for a
// `str` holding a lone surrogate, MemoryError for a text of 4 GiB or more
// (positions count in 32 bits).
std::optional<InputText> extract_input_text(PyObject* data);

}  // namespace ostrel::ffi
