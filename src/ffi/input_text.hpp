// The `data` argument of the reading functions (loads, loads_all,
// schema_ref, yaml_version) as one owned UTF-8 text.
//
// Accepted: a `str` (its characters, never examined for an encoding), or
// bytes in any form (`bytes`, `bytearray`, an object with a buffer of
// unsigned single bytes). Bytes are UTF-8, UTF-16 or UTF-32, told apart by a
// byte-order mark or by zero bytes at the start; a mark is decoded, not
// dropped, so the text then starts with EF BB BF (the scanner skips it and
// offsets count it).
//
// The text is always a copy: the scanner runs with the interpreter lock
// released, when another thread may resize a bytearray or write into a
// buffer. Every position reported later counts in this text.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace ostrel::ffi {

// The UTF-8 text of `data`, or nullopt with the Python error set:
// TypeError for an unsupported object, OstrelDecodeError for bytes that are
// not valid in their encoding, the interpreter's UnicodeEncodeError for a
// `str` holding a lone surrogate.
std::optional<std::string> extract_input_text(PyObject* data);

// Chooses the encoding of `bytes` and decodes them to UTF-8 (UTF-8 input is
// validated and copied). The error is the OstrelDecodeError message.
std::expected<std::string, std::string> sniff_input_encoding(std::string_view bytes);

std::expected<std::string, std::string> decode_utf16_input(std::string_view bytes, bool big_endian);
std::expected<std::string, std::string> decode_utf32_input(std::string_view bytes, bool big_endian);

// The first fault of `bytes` as UTF-8 ("invalid utf-8 sequence of 2 bytes
// from index 7", "incomplete utf-8 byte sequence from index 9"), or none.
std::optional<std::string> utf8_fault(std::string_view bytes);

}  // namespace ostrel::ffi
