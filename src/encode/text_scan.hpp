// The YAML writer's scans over long strings, thirty-two bytes at a time on
// processors with AVX2 (chosen at run time), else through the sixteen- and
// eight-byte scans of common/byte_scan.hpp.
//
// Each scan returns the first index at or after `i` where it stops, or `n`;
// nothing outside [s, s + n) is read. Bytes are tested through two 16-entry
// tables (of their low and their high nibble).
#pragma once

#include <cstddef>

namespace ostrel::text_scan {

// Stops at a byte a plain scalar needs a closer look at: C0 controls (tab
// and line feed included), DEL, "#", ":", and the lead bytes 0xC2 (C1
// controls) and 0xEF (U+FFFE, U+FFFF). The vector scan passes over a ":"
// that a non-space follows and a "#" that one precedes, which are harmless
// in a plain scalar: every byte it passes is harmless, every stop is one of
// these bytes.
std::size_t find_plain_special(const unsigned char* s, std::size_t i, std::size_t n) noexcept;

// Bytes that end a line of a literal block or need a closer look there:
// line feed, the C0 controls other than tab, DEL, 0xC2 and 0xEF.
std::size_t find_literal_stop(const unsigned char* s, std::size_t i, std::size_t n) noexcept;

// The same scans without AVX2, for tests that hold both ways to one answer.
std::size_t find_plain_special_portable(const unsigned char* s, std::size_t i, std::size_t n) noexcept;
std::size_t find_literal_stop_portable(const unsigned char* s, std::size_t i, std::size_t n) noexcept;

// Whether the AVX2 scans are in use on this processor.
bool vector_scans() noexcept;

}  // namespace ostrel::text_scan
