// Single- and double-quoted scalars.
//
// The text between the quotes is borrowed when it holds no escape, no
// doubled quote and no line break; otherwise it is rebuilt in the scratch
// buffer. Line breaks fold: trailing blanks of the line's raw text are
// dropped (escaped ones stay, so only the raw segment since the last escape
// is trimmed), one break becomes a space, n empty lines become n line feeds.
// "\0" puts a NUL inside the text, which is why texts are length-counted.
//
// After the closing quote the implicit-key look-ahead runs (past spaces);
// `end` is the offset just past the closing quote.
#include "scanner/messages.hpp"
#include "scanner/scanner_state.hpp"

namespace ostrel::detail {

using namespace scanner_messages;

namespace {

int hex_value(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The one-character escapes and what they give (the code point), or -1.
std::int32_t simple_escape(unsigned char c) {
    switch (c) {
        case '0': return 0x00;
        case 'a': return 0x07;
        case 'b': return 0x08;
        case 't':
        case '\t': return 0x09;
        case 'n': return 0x0A;
        case 'v': return 0x0B;
        case 'f': return 0x0C;
        case 'r': return 0x0D;
        case 'e': return 0x1B;
        case ' ': return 0x20;
        case '"': return 0x22;
        case '/': return 0x2F;
        case '\\': return 0x5C;
        case 'N': return 0x85;
        case '_': return 0xA0;
        case 'L': return 0x2028;
        case 'P': return 0x2029;
        default: return -1;
    }
}

// The text of a quoted scalar: a slice of the input from `content_start`
// until the first escape, doubled quote or break; from then on it is rebuilt
// in the scanner's scratch buffer, which `buffer()` clears on first use.
struct QuotedText {
    ScannerState& s;
    std::uint32_t content_start;
    bool owned = false;

    std::string& buffer() {
        if (!owned) {
            s.scratch.clear();
            owned = true;
        }
        return s.scratch;
    }
};

// Moves over a run of ordinary characters (no closing quote, break or end,
// and in double quotes no backslash; a multi-byte character counts one
// column). Sixteen bytes at a time: the columns of a block are its bytes
// less its continuation bytes, which only a block with a high bit has.
template <char kQuote>
void skip_quoted_run(ScannerState& s) {
    const auto* text = reinterpret_cast<const unsigned char*>(s.text);
    std::uint32_t off = s.offset, col = s.column;
    const std::uint32_t size = s.size;
#if defined(__SSE2__)
    while (size - off >= 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + off));
        __m128i stop =
            _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(kQuote)),
                         _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\r'))));
        if constexpr (kQuote == '"') stop = _mm_or_si128(stop, _mm_cmpeq_epi8(x, _mm_set1_epi8('\\')));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(x));
        // 0x80..0xBF, read as signed bytes, are the ones below -64.
        const unsigned continuation =
            high ? static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(-64)))))
                 : 0;
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
        if (mask) {
            const auto k = static_cast<unsigned>(__builtin_ctz(mask));
            col += k - (continuation ? utf8::count_bits(continuation & ((1u << k) - 1)) : 0);
            off += k;
            s.offset = off;
            s.column = col;
            return;
        }
        col += 16 - (continuation ? utf8::count_bits(continuation) : 0);
        off += 16;
    }
#endif
    for (; off < size; ++off) {
        const unsigned char c = text[off];
        if (c == kQuote || (kQuote == '"' && c == '\\') || is_break(c)) break;
        col += (c & 0xC0) != 0x80;
    }
    s.offset = off;
    s.column = col;
}

// An unescaped line break inside a quoted scalar, with the raw segment
// [segment_start, s.offset) before it: trims the segment's trailing blanks,
// appends it, consumes the break and the following empty lines, checks the
// continuation and appends the fold.
bool fold_quoted_break(ScannerState& s, QuotedText& out, std::uint32_t segment_start) {
    std::uint32_t trimmed = s.offset;
    while (trimmed > segment_start && is_blank(static_cast<unsigned char>(s.text[trimmed - 1]))) --trimmed;
    std::string& buffer = out.buffer();
    buffer.append(s.text + segment_start, trimmed - segment_start);
    s.consume_break();
    std::uint32_t empty_lines = 0;
    unsigned char first;
    for (;;) {
        s.skip_spaces();
        first = s.peek_past_blanks();
        if (!is_break(first)) break;
        s.skip_blanks();
        s.consume_break();
        ++empty_lines;
    }
    // In block context the continuation must stand right of the block level
    // (the end of the text is reported as an unterminated scalar instead).
    if (!s.in_flow() && first != 0 && column_le(s.column, s.indent))
        return s.fail_here(std::string(kQuotedUnderindented));
    s.skip_blanks();
    if (empty_lines == 0)
        buffer.push_back(' ');
    else
        buffer.append(empty_lines, '\n');
    if (s.at_document_marker()) return s.fail_here(std::string(kMarkerInQuoted));
    return true;
}

}  // namespace

// The part shared by both styles once the closing quote is passed.
static bool finish_quoted(ScannerState& s, Span start, bool key_allowed, bool tab_seen, ScalarStyle style, Text value) {
    const bool flow = s.in_flow();
    const std::uint32_t end = s.offset;
    s.simple_key_allowed = false;
    if (key_allowed && !(flow && s.flow_explicit_key)) {
        std::uint32_t p = s.offset;
        while (s.byte_at(p) == ' ') ++p;
        unsigned char next = s.byte_at(p + 1);
        if (s.byte_at(p) == ':' && (is_white_or_end(next) || (flow && has_class(next, kFlowIndicator)))) {
            const bool multi_line = s.line != start.line;
            if (!flow && multi_line) return s.fail(std::string(kMultilineKey), start);
            if (!flow && tab_seen) return s.fail(std::string(kTabIndentation), start);
            s.column += p - s.offset;
            s.offset = p;
            return queue_implicit_key(s, start, end, style, std::move(value));
        }
    }
    if (!flow) {
        unsigned char next = s.peek_past_blanks();
        if (!has_class(next, kBreak | kEnd) && next != '#' && next != ':')
            return s.fail_here(fill_message(kContentAfter, {"quoted scalar"}));
    }
    s.queue_scalar(start, end, style, std::move(value));
    if (flow) {
        s.flow_node_ended = true;
        s.flow_node_line = start.line;
        s.adjacent_value_allowed = true;
    }
    return true;
}

bool scan_single_quoted_scalar(ScannerState& s) {
    const Span start = s.here();
    const bool key_allowed = s.simple_key_allowed;
    const bool tab_seen = s.tab_seen;
    s.advance_ascii(1);
    QuotedText out{s, s.offset};
    std::uint32_t segment_start = s.offset;
    for (;;) {
        skip_quoted_run<'\''>(s);
        unsigned char c = s.peek();
        if (c == '\'') {
            if (s.peek(1) == '\'') {
                out.buffer().append(s.text + segment_start, s.offset - segment_start + 1);
                s.advance_ascii(2);
                segment_start = s.offset;
                continue;
            }
            break;
        }
        if (is_break(c)) {
            if (!fold_quoted_break(s, out, segment_start)) return false;
            segment_start = s.offset;
            continue;
        }
        return s.fail(std::string(kUnterminatedSingle), start);  // end of text
    }
    Text value;
    if (out.owned) {
        s.scratch.append(s.text + segment_start, s.offset - segment_start);
        value = s.rewritten_text(s.scratch);
    } else {
        value = Text::borrow(s.slice(out.content_start, s.offset));
    }
    s.advance_ascii(1);
    return finish_quoted(s, start, key_allowed, tab_seen, ScalarStyle::SingleQuoted, std::move(value));
}

bool scan_double_quoted_scalar(ScannerState& s) {
    const Span start = s.here();
    const bool key_allowed = s.simple_key_allowed;
    const bool tab_seen = s.tab_seen;
    s.advance_ascii(1);
    QuotedText out{s, s.offset};
    std::uint32_t segment_start = s.offset;
    for (;;) {
        skip_quoted_run<'"'>(s);
        unsigned char c = s.peek();
        if (c == '"') break;
        if (is_break(c)) {
            if (!fold_quoted_break(s, out, segment_start)) return false;
            segment_start = s.offset;
            continue;
        }
        if (c != '\\') return s.fail(std::string(kUnterminatedDouble), start);  // end of text

        // An escape.
        std::string& buffer = out.buffer();
        buffer.append(s.text + segment_start, s.offset - segment_start);
        s.advance_ascii(1);
        unsigned char e = s.peek();
        if (s.at_end()) return s.fail(std::string(kUnterminatedEscape), start);
        if (is_break(e)) {
            // An escaped break joins the lines without a space; further
            // empty lines still count as line feeds.
            s.consume_break();
            for (;;) {
                s.skip_spaces();
                if (!is_break(s.peek())) break;
                s.consume_break();
                buffer.push_back('\n');
            }
            if (s.at_document_marker()) return s.fail_here(std::string(kMarkerInQuoted));
            segment_start = s.offset;
            continue;
        }
        int digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
        if (digits > 0) {
            s.advance_ascii(1);
            std::uint32_t cp = 0;
            for (int i = 0; i < digits; ++i) {
                if (s.at_end()) return s.fail(std::string(kIncompleteUnicodeEscape), start);
                int v = hex_value(s.peek());
                if (v < 0) {
                    std::uint32_t n = utf8::sequence_length(s.peek());
                    if (s.offset + n > s.size) n = s.size - s.offset;
                    return s.fail_here(fill_message(kInvalidHexDigit, {s.slice(s.offset, s.offset + n)}));
                }
                cp = (cp << 4) | static_cast<std::uint32_t>(v);
                s.advance_ascii(1);
            }
            if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
                return s.fail(fill_message(kInvalidCodePoint, {hex_upper(cp, 4)}), start);
            utf8::append_code_point(buffer, cp);
        } else {
            std::int32_t cp = simple_escape(e);
            if (cp < 0) {
                std::uint32_t n = utf8::sequence_length(e);
                if (s.offset + n > s.size) n = s.size - s.offset;
                return s.fail_here(fill_message(kUnknownEscape, {s.slice(s.offset, s.offset + n)}));
            }
            utf8::append_code_point(buffer, static_cast<std::uint32_t>(cp));
            s.advance_ascii(1);
        }
        segment_start = s.offset;
    }
    Text value;
    if (out.owned) {
        s.scratch.append(s.text + segment_start, s.offset - segment_start);
        value = s.rewritten_text(s.scratch);
    } else {
        value = Text::borrow(s.slice(out.content_start, s.offset));
    }
    s.advance_ascii(1);
    return finish_quoted(s, start, key_allowed, tab_seen, ScalarStyle::DoubleQuoted, std::move(value));
}

}  // namespace ostrel::detail
