// What every scanning step skips before its token: blanks, line breaks and
// comments. Comments are recorded here when the caller asked for them.
#include <cstring>

#include "scanner/messages.hpp"
#include "scanner/scanner_state.hpp"

namespace ostrel::detail {
namespace {

// First CR or LF at or after `p`, or `end`.
const char* find_break(const char* p, const char* end) {
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* limit = lf ? lf : end;
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(limit - p)));
    return cr ? cr : limit;
}

// Length of the Unicode White_Space character that ends at `end` (0 if none).
std::size_t trailing_white_space(const char* begin, const char* end) {
    auto byte = [&](std::ptrdiff_t back) -> unsigned {
        return end - begin >= back ? static_cast<unsigned char>(end[-back]) : 0x100u;
    };
    unsigned last = byte(1);
    if (last == ' ' || (last >= 0x09 && last <= 0x0D)) return 1;
    if (byte(2) == 0xC2 && (last == 0x85 || last == 0xA0)) return 2;
    unsigned b1 = byte(3), b2 = byte(2);
    if (b1 == 0xE1 && b2 == 0x9A && last == 0x80) return 3;  // U+1680
    if (b1 == 0xE2 && b2 == 0x80 && ((last >= 0x80 && last <= 0x8A) || last == 0xA8 || last == 0xA9 || last == 0xAF))
        return 3;                                            // U+2000-200A, U+2028, U+2029, U+202F
    if (b1 == 0xE2 && b2 == 0x81 && last == 0x9F) return 3;  // U+205F
    if (b1 == 0xE3 && b2 == 0x80 && last == 0x80) return 3;  // U+3000
    return 0;
}

void skip_comment(ScannerState& s) {
    Span hash = s.here();
    s.advance_ascii(1);
    const char* from = s.text + s.offset;
    const char* stop = find_break(from, s.text + s.size);
    if (s.keep_comments) {
        s.comments.push_back(ScanComment{std::string(kept_comment_text(std::string_view(from, stop - from))), hash});
    }
    // A break follows, which starts the column again, unless the text ends.
    if (stop == s.text + s.size) s.column += utf8::count_chars(from, stop);
    s.offset = static_cast<std::uint32_t>(stop - s.text);
}

}  // namespace

bool skip_to_next_token_slow(ScannerState& s) {
    using namespace scanner_messages;
    for (;;) {
        unsigned char c = s.peek();
        if (c == ' ') {
            // Indentation: the whole run of spaces at once.
            s.advance_ascii(skip_blank_run(s.text, s.offset + 1, s.size, false) - s.offset);
        } else if (c == '\n' || c == '\r') {
            s.consume_break();
            s.tab_seen = false;
            if (!drop_simple_key(s)) return false;
            if (!s.in_flow()) s.simple_key_allowed = true;
        } else if (c == '\t') {
            if (!s.in_flow()) {
                s.tab_seen = true;
            } else if (s.column == 0) {
                // A tab may open a line inside a flow collection only when
                // nothing but blanks, a closing or separating indicator, a
                // comment or the end follows on that line.
                std::uint32_t p = s.offset + 1;
                while (is_blank(s.byte_at(p))) ++p;
                unsigned char next = s.byte_at(p);
                if (!has_class(next, kBreak | kEnd | kFlowIndicator) && next != '#')
                    return s.fail(std::string(kTabIndentation), Span{s.file_id, s.line, 0, s.offset});
            }
            s.advance_ascii(1);
        } else if (c == '#') {
            if (s.offset != s.start_offset) {
                unsigned char before = s.byte_at(s.offset - 1);
                if (!is_blank(before) && !is_break(before)) return true;  // the token step reports it
            }
            skip_comment(s);
        } else {
            return true;
        }
    }
}

}  // namespace ostrel::detail

namespace ostrel {

std::string_view kept_comment_text(std::string_view after_hash) noexcept {
    const char* begin = after_hash.data();
    const char* end = begin + after_hash.size();
    while (std::size_t n = detail::trailing_white_space(begin, end)) end -= n;
    return std::string_view(begin, static_cast<std::size_t>(end - begin));
}

}  // namespace ostrel
