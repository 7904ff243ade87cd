// Python's notion of white space (Unicode White_Space), the one set every
// layer uses: splitting directive lines into words (the version sniff, the
// decoder's directive check, directive arguments), stripping comment and
// environment texts, and the characters the writers escape or refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ostrel {

// Unicode White_Space: tab, LF, VT, FF, CR, space, U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_unicode_space(std::uint32_t code_point) noexcept;

// Steps over white space from `pos`; returns the position of the first other
// character (or the end).
std::size_t skip_unicode_spaces(std::string_view text, std::size_t pos) noexcept;

// The next word at or after `pos` (empty at the end); `pos` moves past it.
std::string_view next_word(std::string_view text, std::size_t& pos) noexcept;

}  // namespace ostrel
