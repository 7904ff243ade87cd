/*
 * Splits text into words at Unicode white space: char_at decodes one code point, is_unicode_space
 * tests it, skip_unicode_spaces steps over a run of them, and next_word takes the run of other
 * characters after that and moves the caller's position past it.
 */
#include "common/unicode_words.hpp"

#include <utility>

namespace ostrel {
namespace {

// The code point at `pos` and its length; a byte that does not start a
// complete sequence is read as itself.
std::pair<std::uint32_t, std::size_t> char_at(std::string_view s, std::size_t pos) noexcept {
    auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
    // Bytes 0x80-0xBF and a sequence cut off by the end of the text count as one byte, so the
    // loops always advance and never read past the end.
    if (len == 1 || pos + len > s.size()) return {b0, 1};
    std::uint32_t cp = len == 2 ? (b0 & 0x1Fu) : len == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
    for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3Fu);
    return {cp, len};
}

}  // namespace

bool is_unicode_space(std::uint32_t cp) noexcept {
    switch (cp) {
        case 0x09:
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x20:
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        // The block U+2000 to U+200A.
        default: return cp >= 0x2000 && cp <= 0x200A;
    }
}

std::size_t skip_unicode_spaces(std::string_view text, std::size_t pos) noexcept {
    while (pos < text.size()) {
        auto [cp, len] = char_at(text, pos);
        if (!is_unicode_space(cp)) break;
        pos += len;
    }
    return pos;
}

std::string_view next_word(std::string_view text, std::size_t& pos) noexcept {
    std::size_t start = skip_unicode_spaces(text, pos);
    std::size_t end = start;
    while (end < text.size()) {
        auto [cp, len] = char_at(text, end);
        if (is_unicode_space(cp)) break;
        end += len;
    }
    // For "  ab c" from pos 0, the word is "ab" and pos becomes 4. Trailing spaces only give an
    // empty word with pos at the end.
    pos = end;
    return text.substr(start, end - start);
}

}  // namespace ostrel
