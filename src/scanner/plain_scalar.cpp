// Plain (unquoted) scalars.
//
// A plain scalar runs to ": ", " #", a line break or the end (in flow context
// also to , [ ] { }). Across line breaks it continues while the next line is
// indented past the current block level and does not start with an
// indicator that ends it; the lines are then folded (one break becomes a
// space, n empty lines become n line feeds). A scalar that stayed on one
// line borrows its slice of the input; a folded one is copied.
//
// `end` is the offset just past the last non-blank character. Runs of
// ordinary bytes are skipped through a 256-entry table; only the stop bytes
// (blanks, breaks, "#", ":", flow indicators and non-ASCII lead bytes) are
// looked at one by one.
#include "scanner/messages.hpp"
#include "scanner/scanner_state.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel::detail {

using namespace scanner_messages;

namespace {

// The end of a run of ordinary plain-scalar bytes from `off`: the first
// byte of `stop_class`. Sixteen bytes at a time where the text allows; the
// input check has refused every control but tab, LF and CR, so "<= 0x20"
// stands for the blanks, the breaks and the end stand-in.
inline std::uint32_t skip_plain_run(const unsigned char* text, std::uint32_t off, std::uint32_t size, bool flow,
                                    std::uint8_t stop_class) {
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(0x20);
    while (size - off >= 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + off));
        __m128i stop =
            _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(x, space), space),
                         _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('#')), _mm_cmpeq_epi8(x, _mm_set1_epi8(':'))));
        stop = _mm_or_si128(stop, _mm_cmplt_epi8(x, _mm_setzero_si128()));  // bytes >= 0x80
        if (flow) {
            // "[" and "{", "]" and "}" differ in bit 5 only.
            __m128i folded = _mm_or_si128(x, space);
            stop = _mm_or_si128(stop, _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(',')),
                                                   _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')),
                                                                _mm_cmpeq_epi8(folded, _mm_set1_epi8('}')))));
        }
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
        if (mask) return off + static_cast<std::uint32_t>(__builtin_ctz(mask));
        off += 16;
    }
#else
    (void)flow;
#endif
    while (off < size && !has_class(text[off], stop_class)) ++off;
    return off;
}

}  // namespace

bool scan_plain_scalar(ScannerState& s) {
    const Span start = s.here();
    const bool start_tab_seen = s.tab_seen;
    const bool start_key_allowed = s.simple_key_allowed;
    const bool flow = s.in_flow();
    const std::uint8_t stop_class = flow ? kPlainStopFlow : kPlainStopBlock;
    const auto* text = reinterpret_cast<const unsigned char*>(s.text);
    const std::uint32_t size = s.size;

    std::uint32_t off = s.offset;
    std::uint32_t line = s.line;
    std::uint32_t col = s.column;
    std::uint32_t content_end = off;  // past the last non-blank character so far
    bool joined = false;              // the text lives in s.scratch
    std::string& buffer = s.scratch;

    std::uint32_t segment_start = off;
    std::uint32_t empty_lines = 0;  // for the fold before the current segment
    bool first_segment = true;

    for (;;) {
        // Read the rest of this line.
        std::uint32_t segment_end = segment_start;  // past the last non-blank of this line
        for (;;) {
            std::uint32_t run = off;
            off = skip_plain_run(text, off, size, flow, stop_class);
            if (off != run) {
                col += off - run;
                segment_end = off;
            }
            if (off >= size) break;
            unsigned char c = text[off];
            if (c == ' ' || c == '\t') {
                ++off;
                ++col;
                continue;
            }
            if (c == ':') {
                unsigned char next = off + 1 < size ? text[off + 1] : 0;
                if (is_white_or_end(next) || (flow && has_class(next, kFlowIndicator))) break;
                ++off;
                ++col;
                segment_end = off;
                continue;
            }
            if (c == '#') {
                unsigned char before = text[off - 1];
                if (is_blank(before)) break;
                ++off;
                ++col;
                segment_end = off;
                continue;
            }
            if (c >= 0x80) {
                std::uint32_t n = utf8::sequence_length(c);
                off = off + n <= size ? off + n : size;
                ++col;
                segment_end = off;
                continue;
            }
            break;  // a break, or a flow indicator in flow context
        }

        if (segment_end > segment_start) {
            if (!first_segment) {
                if (!joined) {
                    buffer.assign(s.text + start.offset, content_end - start.offset);
                    joined = true;
                }
                if (empty_lines == 0)
                    buffer.push_back(' ');
                else
                    buffer.append(empty_lines, '\n');
                buffer.append(s.text + segment_start, segment_end - segment_start);
            }
            content_end = segment_end;
        }
        first_segment = false;

        if (off >= size || !is_break(text[off])) break;

        // A line break: look at the next line(s) to see whether the scalar
        // continues. Breaks and blanks consumed here stay consumed even when
        // the scalar ends.
        off += (text[off] == '\r' && off + 1 < size && text[off + 1] == '\n') ? 2 : 1;
        ++line;
        col = 0;
        empty_lines = 0;
        for (;;) {
            const std::uint32_t blanks = off;
            off = skip_blank_run(s.text, off, size, true);
            col += off - blanks;
            if (off < size && is_break(text[off])) {
                off += (text[off] == '\r' && off + 1 < size && text[off + 1] == '\n') ? 2 : 1;
                ++line;
                col = 0;
                ++empty_lines;
                continue;
            }
            break;
        }
        if (off >= size) break;
        unsigned char c = text[off];
        unsigned char next = off + 1 < size ? text[off + 1] : 0;
        if (!flow && column_le(col, s.indent)) break;
        if (!flow && col == 0 && (c == '-' || c == '.') && off + 3 <= size && text[off + 1] == c &&
            text[off + 2] == c && is_white_or_end(off + 3 < size ? text[off + 3] : 0))
            break;
        if (c == '#') break;
        if ((c == ':' || c == '?') && is_white_or_end(next)) break;
        if (flow && (c == '[' || c == '{')) break;
        segment_start = off;
    }

    if (line != s.line) s.on_document_start_line = false;
    s.offset = off;
    s.line = line;
    s.column = col;

    const bool multi_line = line != start.line;
    Text value = joined ? s.rewritten_text(buffer) : Text::borrow(s.slice(start.offset, content_end));

    if (!flow) {
        s.simple_key_allowed = multi_line;
        if (s.simple_key.pending && s.simple_key.line != s.line && !drop_simple_key(s)) return false;
    } else {
        s.simple_key_allowed = false;
    }

    const unsigned char c = s.peek();
    const unsigned char next = s.peek(1);
    const bool colon_follows = c == ':' && (is_white_or_end(next) || (flow && has_class(next, kFlowIndicator)));
    if (start_key_allowed && !(flow && s.flow_explicit_key)) {
        if (colon_follows) {
            // A multi-line scalar that ends left of where it began is the
            // value of an earlier key, not a key itself ("? a\n: b").
            bool key = !(!flow && multi_line && column_lt(s.column, static_cast<std::int32_t>(start.column)));
            if (key) {
                if (!flow && multi_line) return s.fail(std::string(kMultilineKey), start);
                if (!flow && start_tab_seen) return s.fail(std::string(kTabIndentation), start);
                if (flow && multi_line && !s.flow_kinds.back().is_mapping)
                    return s.fail(std::string(kFlowSequenceKeyLines), start);
                return queue_implicit_key(s, start, content_end, ScalarStyle::Plain, std::move(value));
            }
        }
    } else if (flow && !start_key_allowed && !s.flow_explicit_key && multi_line && colon_follows) {
        return s.fail_here(std::string(kMissingComma));
    }

    s.queue_scalar(start, content_end, ScalarStyle::Plain, std::move(value));
    if (flow) {
        s.flow_node_ended = true;
        s.flow_node_line = start.line;
    }
    return true;
}

}  // namespace ostrel::detail
