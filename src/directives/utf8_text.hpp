// Strict UTF-8 checks for bytes that come from the system (file contents,
// file names, environment values).
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// Whether `bytes` are well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated sequence.
bool is_valid_utf8(std::string_view bytes) noexcept;

// `bytes` as UTF-8 text, each maximal ill-formed subsequence replaced by one
// U+FFFD (the replacement practice of the Unicode standard).
std::string utf8_lossy(std::string_view bytes);

}  // namespace ostrel
