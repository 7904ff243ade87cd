#include "common/utf8.hpp"

namespace ostrel::utf8 {

namespace {

bool is_continuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// From a non-ASCII byte at `i`: steps over the well-formed characters that
// need no range check beyond "continuation byte" (2-byte ones, and 3-byte
// ones other than E0 and ED) and the ASCII bytes between them, until a
// run of sixteen ASCII bytes (back to the block scan), the end, or a byte
// the general check must see. Mixed text, where words of Cyrillic or CJK
// characters alternate with spaces and punctuation, goes by here.
std::size_t skip_common_characters(const unsigned char* s, std::size_t i, std::size_t n) noexcept {
    unsigned ascii_run = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            if (++ascii_run == 16) return i + 1;
            ++i;
            continue;
        }
        ascii_run = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            if (i + 1 < n && is_continuation(s[i + 1])) {
                i += 2;
                continue;
            }
            return i;
        }
        if (c >= 0xE1 && c <= 0xEF && c != 0xED) {
            if (i + 2 < n && is_continuation(s[i + 1]) && is_continuation(s[i + 2])) {
                i += 3;
                continue;
            }
            return i;
        }
        return i;
    }
    return i;
}

}  // namespace

std::optional<Fault> first_fault(std::string_view text) noexcept {
    // Valid text (nearly every input) is told apart at vector speed; only
    // a faulty one is walked for the position of its first fault.
    if (vector_valid(text) == true) return std::nullopt;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (true) {
        i = skip_ascii(text, i);
        if (i >= n) return std::nullopt;
        i = skip_common_characters(s, i, n);
        if (i >= n) return std::nullopt;
        if (s[i] < 0x80) continue;
        const unsigned char lead = s[i];
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        }
        // The maximal well-formed prefix of the failed sequence is its length.
        std::size_t good = 1;
        if (length != 0) {
            for (; good < length; ++good) {
                if (i + good >= n) return Fault{i, good, true};
                const unsigned char b = s[i + good];
                if (b < low || b > high) break;
                low = 0x80;
                high = 0xBF;
            }
            if (good == length) {
                i += length;
                continue;
            }
        }
        return Fault{i, good, false};
    }
}

}  // namespace ostrel::utf8
