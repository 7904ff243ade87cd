#include "common/utf8.hpp"

namespace ostrel::utf8 {

std::optional<Fault> first_fault(std::string_view text) noexcept {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (true) {
        i = skip_ascii(text, i);
        if (i >= n) return std::nullopt;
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
