// The bytes of a loaded text to the UTF-8 text the scanner reads: UTF-8,
// UTF-16 or UTF-32, told apart by a byte-order mark or by zero bytes at the
// start. A mark is decoded, not dropped, so the text then starts with
// EF BB BF (the scanner skips it and offsets count it). Failures are
// ScanErrors whose message is the whole message of the decode error and
// whose offset is the byte index of the fault (0 when the fault is the
// length).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "scanner/events.hpp"

namespace ostrel {

enum class InputEncoding : std::uint8_t { Utf8, Utf16BE, Utf16LE, Utf32BE, Utf32LE };

InputEncoding detect_input_encoding(std::string_view bytes) noexcept;

// Validates UTF-8 bytes ("invalid UTF-8: invalid utf-8 sequence of 2 bytes
// from index 7", "invalid UTF-8: incomplete utf-8 byte sequence from index 9").
std::expected<void, ScanError> check_utf8_input(std::string_view bytes);

// Decodes bytes in the encoding detect_input_encoding picks (UTF-8 input is
// validated and copied).
std::expected<std::string, ScanError> decode_input_bytes(std::string_view bytes);

std::expected<std::string, ScanError> decode_utf16_input(std::string_view bytes, bool big_endian);
std::expected<std::string, ScanError> decode_utf32_input(std::string_view bytes, bool big_endian);

}  // namespace ostrel
