#include "encode/emit_error.hpp"

#include "common/unicode_words.hpp"
#include "common/utf8.hpp"

namespace ostrel {

namespace {

// Characters shown as \u{..}: controls and every separator but the space.
bool is_escaped_in_literal(char32_t c) {
    // C0 controls, DEL with the C1 range, and Unicode spaces other than ' '.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c != ' ' && is_unicode_space(c));
}

}  // namespace

std::string quoted_char_literal(char32_t c) {
    std::string out = "'";
    switch (c) {
        case 0: out += "\\0"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\'': out += "\\'"; break;
        case '\\': out += "\\\\"; break;
        default:
            if (is_escaped_in_literal(c)) {
                static constexpr char hex[] = "0123456789abcdef";
                out += "\\u{";
                bool started = false;
                for (int shift = 20; shift >= 0; shift -= 4) {
                    unsigned digit = (c >> shift) & 15;
                    if (digit != 0 || started || shift == 0) {
                        out.push_back(hex[digit]);
                        started = true;
                    }
                }
                out.push_back('}');
            } else {
                utf8::append_code_point(out, c);
            }
    }
    out.push_back('\'');
    return out;
}

}  // namespace ostrel
