// Literal ("|") and folded (">") block scalars.
//
// Header: optional chomping ("-" strip, "+" keep, default clip) and
// indentation indicator (1-9) in either order, then blanks and an unrecorded
// comment. Content indentation is the indicator's (relative to the block
// level) or that of the first non-empty line. A line holding at most that
// many spaces before its break is an empty line; a line that reaches the
// indentation is content, taken as it is after the indentation; a line that
// stops short of it at anything else ends the scalar.
//
// Literal keeps every break. Folded joins two content lines that both begin
// with a non-blank character with a space (or with n line feeds across n
// empty lines); around a more-indented line (one beginning with a blank) the
// breaks are kept. Chomping then decides the final line feeds.
//
// The text is always owned; `end` is where scanning stopped: the start of the
// first line that does not belong to the scalar, after the leading spaces of
// that line that were consumed, or the end of the text.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "scanner/messages.hpp"
#include "scanner/scanner_state.hpp"

namespace ostrel::detail {

using namespace scanner_messages;

namespace {

enum class Chomping { Clip, Strip, Keep };

// Offset of the first CR or LF at or after `from`, or the text size; lines
// are short, so one sixteen-byte scan beats two calls of memchr.
std::uint32_t find_break(const ScannerState& s, std::uint32_t from) {
    const auto* text = reinterpret_cast<const unsigned char*>(s.text);
    std::uint32_t off = from;
    const std::uint32_t size = s.size;
#if defined(__SSE2__)
    while (size - off >= 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + off));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\r')))));
        if (mask) return off + static_cast<std::uint32_t>(__builtin_ctz(mask));
        off += 16;
    }
#endif
    while (off < size && !is_break(text[off])) ++off;
    return off;
}

}  // namespace

bool scan_block_scalar(ScannerState& s, bool literal) {
    const Span start = s.here();
    // A block scalar is never an implicit key.
    if (!drop_simple_key(s)) return false;
    s.advance_ascii(1);

    // Header.
    Chomping chomping = Chomping::Clip;
    bool chomping_seen = false;
    std::uint32_t increment = 0;
    for (;;) {
        unsigned char c = s.peek();
        if ((c == '-' || c == '+') && !chomping_seen) {
            chomping = c == '-' ? Chomping::Strip : Chomping::Keep;
            chomping_seen = true;
        } else if (c >= '1' && c <= '9' && increment == 0) {
            increment = c - '0';
        } else {
            break;
        }
        s.advance_ascii(1);
    }
    s.skip_blanks();
    if (s.peek() == '#') {
        if (!is_blank(s.byte_at(s.offset - 1))) return s.fail_here(std::string(kCommentNeedsWhitespace));
        std::uint32_t stop = find_break(s, s.offset);
        s.column += utf8::count_chars(s.text + s.offset, s.text + stop);
        s.offset = stop;
    } else if (!has_class(s.peek(), kBreak | kEnd)) {
        return s.fail_here(std::string(kContentAfterBlockIndicator));
    }
    if (!s.at_end()) s.consume_break();

    std::string& text = s.scratch;
    text.clear();

    // Content indentation.
    std::int64_t content_indent;
    if (increment > 0) {
        content_indent = s.indent < 1 ? increment : static_cast<std::int64_t>(s.indent) + increment;
    } else {
        std::uint32_t p = s.offset;
        std::uint32_t largest_empty = 0;
        std::uint32_t detected = 0;
        for (;;) {
            std::uint32_t spaces = 0;
            while (s.byte_at(p + spaces) == ' ') ++spaces;
            unsigned char c = s.byte_at(p + spaces);
            if (is_break(c)) {
                if (spaces > largest_empty) largest_empty = spaces;
                p += spaces;
                p += (c == '\r' && s.byte_at(p + 1) == '\n') ? 2 : 1;
                continue;
            }
            detected = p + spaces >= s.size ? 0 : spaces;
            break;
        }
        if (static_cast<std::int64_t>(detected) > s.indent && detected < largest_empty)
            return s.fail(std::string(kLeadingEmptyLineTooIndented), start);
        if (static_cast<std::int64_t>(detected) <= s.indent) {
            // No content: only lines of blanks belong to the scalar (a last
            // one without a break too, as long as it holds something).
            std::uint32_t lines = 0;
            for (;;) {
                std::uint32_t q = s.offset;
                while (is_blank(s.byte_at(q))) ++q;
                const bool last_line = q >= s.size && q > s.offset;
                if (!is_break(s.byte_at(q)) && !last_line) break;
                for (std::uint32_t r = s.offset; r < q; ++r) {
                    if (s.byte_at(r) == '\t') {
                        s.column += r - s.offset;
                        s.offset = r;
                        return s.fail_here(std::string(kTabIndentation));
                    }
                }
                s.column += q - s.offset;
                s.offset = q;
                ++lines;
                if (last_line) break;
                s.consume_break();
            }
            if (chomping == Chomping::Keep) text.append(lines, '\n');
            s.simple_key_allowed = true;
            s.queue_scalar(start, s.offset, literal ? ScalarStyle::Literal : ScalarStyle::Folded,
                           s.rewritten_text(text));
            return true;
        }
        content_indent = detected;
    }

    // Content lines.
    std::uint32_t empty_lines = 0;  // empty lines since the last content line
    bool has_content = false;
    bool last_ended_with_break = false;
    bool last_began_with_blank = false;
    for (;;) {
        // Indentation of this line, up to the content indentation.
        std::uint32_t spaces = 0;
        while (spaces < content_indent && s.peek() == ' ') {
            s.advance_ascii(1);
            ++spaces;
        }
        unsigned char c = s.peek();
        if (is_break(c)) {
            s.consume_break();
            ++empty_lines;
            continue;
        }
        if (spaces < content_indent || s.at_end()) break;
        if (content_indent == 0 && s.at_document_marker()) break;

        // A content line: everything after the indentation up to the break.
        const std::uint32_t from = s.offset;
        const std::uint32_t stop = find_break(s, from);
        const bool begins_with_blank = is_blank(c);
        if (!has_content) {
            text.append(empty_lines, '\n');
        } else if (literal) {
            text.append(1 + empty_lines, '\n');
        } else if (!begins_with_blank && !last_began_with_blank) {
            if (empty_lines == 0)
                text.push_back(' ');
            else
                text.append(empty_lines, '\n');
        } else {
            text.append(1 + empty_lines, '\n');
        }
        text.append(s.text + from, stop - from);
        has_content = true;
        last_began_with_blank = begins_with_blank;
        empty_lines = 0;
        s.offset = stop;
        if (s.at_end()) {
            // The break that follows a line resets the column: only the last
            // line of the text needs its characters counted.
            s.column += utf8::count_chars(s.text + from, s.text + stop);
            last_ended_with_break = false;
            break;
        }
        s.consume_break();
        last_ended_with_break = true;
    }

    // Chomping.
    switch (chomping) {
        case Chomping::Strip: break;
        case Chomping::Clip:
            if (!text.empty()) text.push_back('\n');
            break;
        case Chomping::Keep: text.append(empty_lines + (has_content && last_ended_with_break ? 1 : 0), '\n'); break;
    }

    s.simple_key_allowed = true;
    s.queue_scalar(start, s.offset, literal ? ScalarStyle::Literal : ScalarStyle::Folded, s.rewritten_text(text));
    return true;
}

}  // namespace ostrel::detail
