// Plain (unquoted) scalars.
//
// A plain scalar runs to ": ", " #", a line break or the end (in flow context
// also to , [ ] { }). Across line breaks it continues while the next line is
// indented past the current block level and does not start with ": ", a
// comment, a document marker or (in flow context) a flow indicator; "- " and
// "? " there are text. The lines are then folded (one break becomes a
// space, n empty lines become n line feeds). A scalar that stayed on one
// line borrows its slice of the input; a folded one is copied.
//
// `end` is the offset just past the last non-blank character. A line is
// passed sixteen bytes at a time up to the next byte that may end it (a
// break, "#", ":" or a flow indicator); blanks and multi-byte characters go
// with the run, and the column is counted once, where the scalar ends.
#include "scanner/messages.hpp"
#include "scanner/scanner_state.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel::detail {

using namespace scanner_messages;

namespace {

// The first byte at or after `off` that may end or interrupt a line of plain
// text: a break, "#", ":" and, in flow context, a flow indicator (or the
// size). Blanks and multi-byte characters pass: the input check has refused
// every other control, and columns are counted once, when the scalar ends.
// Sixteen bytes at a time where the text allows. Any byte above 0x7F among
// the bytes looked at (which may run past the stop) sets a bit of `high`.
inline std::uint32_t find_plain_stop(const unsigned char* text, std::uint32_t off, std::uint32_t size, bool flow,
                                     unsigned& high) {
#if defined(__SSE2__)
    while (size - off >= 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + off));
        __m128i stop =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\r'))),
                         _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('#')), _mm_cmpeq_epi8(x, _mm_set1_epi8(':'))));
        if (flow) {
            // "[" and "{", "]" and "}" differ in bit 5 only.
            __m128i folded = _mm_or_si128(x, _mm_set1_epi8(0x20));
            stop = _mm_or_si128(stop, _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(',')),
                                                   _mm_or_si128(_mm_cmpeq_epi8(folded, _mm_set1_epi8('{')),
                                                                _mm_cmpeq_epi8(folded, _mm_set1_epi8('}')))));
        }
        high |= static_cast<unsigned>(_mm_movemask_epi8(x));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
        if (mask) return off + static_cast<std::uint32_t>(__builtin_ctz(mask));
        off += 16;
    }
#endif
    while (off < size) {
        const unsigned char c = text[off];
        if (is_break(c) || c == '#' || c == ':' || (flow && has_class(c, kFlowIndicator))) break;
        high |= c & 0x80u;
        ++off;
    }
    return off;
}

// Any plain scalar: keys and values over several lines, flow context, and
// whatever the quick cases below leave.
bool scan_plain_scalar_general(ScannerState& s);

// The two shapes most block documents are made of, taken without the
// machinery for folded lines: a one-line key ("name: x") and a one-line
// value whose next line is back at or left of the block's indentation
// ("name: x\n  next: y"). False in `done` when the scalar is neither; the
// state is then untouched.
[[gnu::always_inline]] inline bool scan_plain_scalar_quick(ScannerState& s, bool& done) {
    const auto* text = reinterpret_cast<const unsigned char*>(s.text);
    const std::uint32_t size = s.size;
    const std::uint32_t from = s.offset;
    unsigned high = 0;
    const std::uint32_t stop = find_plain_stop(text, from, size, false, high);
    if (stop >= size) return done = false;
    const unsigned char c = text[stop];
    std::uint32_t end = stop;
    while (end > from && is_blank(text[end - 1])) --end;
    if (c == ':') {
        // A key on its own line: nothing pending to settle, no tab before it.
        if (!is_white_or_end(stop + 1 < size ? text[stop + 1] : 0) || !s.simple_key_allowed || s.simple_key.pending ||
            s.tab_seen)
            return done = false;
        const Span start = s.here();
        s.offset = stop;
        s.column += high ? utf8::count_chars(s.text + from, s.text + stop) : stop - from;
        s.simple_key_allowed = false;
        done = true;
        return queue_implicit_key(s, start, end, ScalarStyle::Plain, Text::borrow(s.slice(from, end)));
    }
    if (c != '\n') return done = false;
    // A value ending its line: the next line must hold a token at or left
    // of the indentation (so the scalar ends) that is no ":" (which would
    // make the scalar a key's value spread over lines, or an error).
    const std::uint32_t next_line = stop + 1;
    const std::uint32_t token = skip_blank_run(s.text, next_line, size, true);
    if (token >= size || is_break(text[token]) || text[token] == ':' || !column_le(token - next_line, s.indent))
        return done = false;
    const Span start = s.here();
    s.on_document_start_line = false;
    s.offset = token;
    s.line += 1;
    s.column = token - next_line;
    s.simple_key_allowed = true;
    done = true;
    if (s.simple_key.pending && s.simple_key.line != s.line && !drop_simple_key(s)) return false;
    s.queue_scalar(start, end, ScalarStyle::Plain, Text::borrow(s.slice(from, end)));
    return true;
}

}  // namespace

bool scan_plain_scalar(ScannerState& s) {
    if (!s.in_flow()) {
        bool done;
        const bool ok = scan_plain_scalar_quick(s, done);
        if (done) return ok;
    }
    return scan_plain_scalar_general(s);
}

namespace {

bool scan_plain_scalar_general(ScannerState& s) {
    const Span start = s.here();
    const bool start_tab_seen = s.tab_seen;
    const bool start_key_allowed = s.simple_key_allowed;
    const bool flow = s.in_flow();
    const auto* text = reinterpret_cast<const unsigned char*>(s.text);
    const std::uint32_t size = s.size;

    std::uint32_t off = s.offset;
    std::uint32_t line = s.line;
    // Columns are counted at the end, from the start of the last line read
    // (`line_begin`, at column `line_begin_column`).
    std::uint32_t line_begin = off;
    std::uint32_t line_begin_column = s.column;
    // Nonzero when the bytes from `line_begin` may hold a multi-byte
    // character: columns are then counted character by character.
    unsigned high = 0;
    std::uint32_t content_end = off;  // past the last non-blank character so far
    bool joined = false;              // the text lives in s.scratch
    std::string& buffer = s.scratch;

    std::uint32_t segment_start = off;
    std::uint32_t empty_lines = 0;  // for the fold before the current segment
    bool first_segment = true;

    for (;;) {
        // Read the rest of this line: up to a break, the end, ": ", " #" or
        // (in flow context) a flow indicator; a ":" or "#" inside a word is text.
        for (;;) {
            off = find_plain_stop(text, off, size, flow, high);
            if (off >= size) break;
            const unsigned char c = text[off];
            if (c == ':') {
                unsigned char next = off + 1 < size ? text[off + 1] : 0;
                if (is_white_or_end(next) || (flow && has_class(next, kFlowIndicator))) break;
                ++off;
                continue;
            }
            if (c == '#' && !is_blank(text[off - 1])) {
                ++off;
                continue;
            }
            break;  // a break, " #", or a flow indicator in flow context
        }
        // Past the last non-blank of this line.
        std::uint32_t segment_end = off;
        while (segment_end > segment_start && is_blank(text[segment_end - 1])) --segment_end;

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
        line_begin = off;
        line_begin_column = 0;
        high = 0;
        empty_lines = 0;
        for (;;) {
            off = skip_blank_run(s.text, off, size, true);
            if (off < size && is_break(text[off])) {
                off += (text[off] == '\r' && off + 1 < size && text[off + 1] == '\n') ? 2 : 1;
                ++line;
                line_begin = off;
                ++empty_lines;
                continue;
            }
            break;
        }
        if (off >= size) break;
        const std::uint32_t col = off - line_begin;  // blanks only
        unsigned char c = text[off];
        unsigned char next = off + 1 < size ? text[off + 1] : 0;
        if (!flow && column_le(col, s.indent)) break;
        if (!flow && col == 0 && (c == '-' || c == '.') && off + 3 <= size && text[off + 1] == c &&
            text[off + 2] == c && is_white_or_end(off + 3 < size ? text[off + 3] : 0))
            break;
        // A continuation line may begin with any character a plain scalar
        // may hold there: "- " and "? " are text like any other word, and
        // only ": " (a value indicator) or a comment ends the scalar.
        if (c == '#') break;
        if (c == ':' && is_white_or_end(next)) break;
        if (flow && (c == '[' || c == '{')) break;
        segment_start = off;
    }

    if (line != s.line) s.on_document_start_line = false;
    s.offset = off;
    s.line = line;
    s.column = line_begin_column + (high ? utf8::count_chars(s.text + line_begin, s.text + off) : off - line_begin);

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

}  // namespace

}  // namespace ostrel::detail
