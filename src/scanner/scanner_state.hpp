// The scanner's working state and the small reading operations every part of
// it shares. Internal to src/scanner/.
//
// Reading model. The text is borrowed UTF-8; `offset` is the byte position of
// the next character, `line` and `column` count from 0 (columns in
// characters, a tab counting one, a line break being LF, CR or CR LF counted
// once). The input check rejects every NUL byte before the first token is
// scanned, so from then on a byte value of 0 can stand for "end of text":
// `byte_at` returns 0 past the end and the character tables treat 0 as a
// terminator.
//
// Tokens and events. A scanner token differs from an event only in naming
// (BlockMappingStart is MappingStart{flow=false}, and so on), so tokens are
// queued directly as events in the output list. A pending simple key holds
// the index at which a MappingStart and a Key may still be inserted; nothing
// before that index can change any more. Insertions happen at most once per
// key, and each token is shifted by at most one insertion (the one of the key
// pending when it was queued), so the total cost stays linear.
//
// Failures. Scanning functions return false after storing the one error in
// `error`; the scanner is not used again afterwards.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/limits.hpp"
#include "common/utf8.hpp"
#include "scanner/events.hpp"
#include "scanner/scanner.hpp"

namespace ostrel::detail {

// Character classes, one bit each, looked up in `kCharClass`.
enum : std::uint8_t {
    kBlank = 1 << 0,           // space, tab
    kBreak = 1 << 1,           // CR, LF
    kEnd = 1 << 2,             // byte 0: the end-of-text stand-in
    kFlowIndicator = 1 << 3,   // , [ ] { }
    kPlainStopBlock = 1 << 4,  // bytes that interrupt a run of plain text in block context
    kPlainStopFlow = 1 << 5,   // the same in flow context
    kQuotedStop = 1 << 6,      // bytes that interrupt a run of quoted text
    kNameStop = 1 << 7,        // end of an anchor or alias name: blank, break, end, flow indicator
};

struct CharClassTable {
    std::uint8_t bits[256];
};

constexpr CharClassTable make_char_class_table() {
    CharClassTable t{};
    auto set = [&](unsigned char c, std::uint8_t b) { t.bits[c] |= b; };
    for (unsigned char c : {' ', '\t'}) set(c, kBlank | kNameStop | kPlainStopBlock | kPlainStopFlow);
    for (unsigned char c : {'\r', '\n'}) set(c, kBreak | kNameStop | kPlainStopBlock | kPlainStopFlow | kQuotedStop);
    set(0, kEnd | kNameStop | kPlainStopBlock | kPlainStopFlow | kQuotedStop);
    for (unsigned char c : {',', '[', ']', '{', '}'}) set(c, kFlowIndicator | kNameStop | kPlainStopFlow);
    for (unsigned char c : {'#', ':'}) set(c, kPlainStopBlock | kPlainStopFlow);
    for (unsigned c = 0x80; c < 0x100; ++c)
        set(static_cast<unsigned char>(c), kPlainStopBlock | kPlainStopFlow | kQuotedStop);
    for (unsigned char c : {'\'', '"', '\\'}) set(c, kQuotedStop);
    return t;
}

inline constexpr CharClassTable kCharClass = make_char_class_table();

inline bool has_class(unsigned char c, std::uint8_t bits) noexcept { return (kCharClass.bits[c] & bits) != 0; }
inline bool is_blank(unsigned char c) noexcept { return c == ' ' || c == '\t'; }
inline bool is_break(unsigned char c) noexcept { return c == '\n' || c == '\r'; }
// A blank, a break or the end of the text.
inline bool is_white_or_end(unsigned char c) noexcept { return has_class(c, kBlank | kBreak | kEnd); }
// The same, or one of , [ ] { }.
inline bool is_white_end_or_flow(unsigned char c) noexcept {
    return has_class(c, kBlank | kBreak | kEnd | kFlowIndicator);
}

// The first offset at or after `off` that is not a space (nor a tab, when
// `tabs`), or `size`. Indentation runs are long: sixteen bytes at a time.
inline std::uint32_t skip_blank_run(const char* text, std::uint32_t off, std::uint32_t size, bool tabs) noexcept {
#if defined(__SSE2__)
    while (size - off >= 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + off));
        __m128i blank = _mm_cmpeq_epi8(x, _mm_set1_epi8(' '));
        if (tabs) blank = _mm_or_si128(blank, _mm_cmpeq_epi8(x, _mm_set1_epi8('\t')));
        auto other = static_cast<unsigned>(~_mm_movemask_epi8(blank)) & 0xFFFFu;
        if (other) return off + static_cast<std::uint32_t>(__builtin_ctz(other));
        off += 16;
    }
#endif
    while (off < size && (text[off] == ' ' || (tabs && text[off] == '\t'))) ++off;
    return off;
}

struct SimpleKey {
    bool pending = false;
    std::uint32_t token_number = 0;  // index in `tokens` where MappingStart/Key would go
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    bool tab_before = false;
    // A node property that broke the "indented past its mapping key" rule
    // started this key: the property is fine only if the key is used on its
    // line; anywhere else the key ends, that error is raised at `property_span`.
    bool property_error = false;
    Span property_span;
};

struct IndentLevel {
    std::int32_t indent;
    bool is_sequence;
};

struct FlowLevel {
    bool is_mapping;          // "{" rather than "["
    bool outer_explicit_key;  // `flow_explicit_key` of the enclosing entry, restored at the close
    bool outer_value_seen;    // `flow_value_seen` of the enclosing entry, restored at the close
};

struct ScannerState {
    explicit ScannerState(std::string_view input);

    // Input and position.
    const char* text;
    std::uint32_t size;
    std::uint32_t start_offset;  // 0, or 3 after a byte-order mark
    std::uint32_t offset;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::uint32_t file_id = 0;
    bool leading_bom;
    bool keep_comments = false;

    // Output: the token queue is the event list itself (see above).
    std::vector<YamlEvent> tokens;
    std::vector<ScanComment> comments;

    // Block structure.
    std::vector<IndentLevel> indents;
    std::int32_t indent = -1;
    bool is_sequence = false;

    // Flow structure.
    std::vector<FlowLevel> flow_kinds;
    std::uint32_t flow_level = 0;
    std::uint32_t flow_node_line = 0;
    std::uint32_t flow_start_line = 0;
    std::int32_t flow_block_indent = -1;

    std::int32_t last_key_line = -1;
    std::int32_t last_property_line = -1;
    SimpleKey simple_key;

    bool flow_entry_has_content = false;
    bool flow_node_ended = false;
    bool flow_explicit_key = false;
    // The current flow entry has had its ":": a second one, or a "?" after
    // it, cannot belong to the same entry.
    bool flow_value_seen = false;
    bool adjacent_value_allowed = false;
    bool on_document_start_line = false;
    bool directive_allowed = true;
    bool after_block_value = false;
    bool after_block_entry = false;
    bool level_closed = false;
    bool tab_seen = false;
    bool stream_started = false;
    bool stream_ended = false;
    bool simple_key_allowed = true;

    ScanError error;
    std::string scratch;  // reused buffer for scalars that need rewriting
    Arena* text_arena = nullptr;

    // The event text of a rewritten scalar: in the arena when there is one.
    Text rewritten_text(std::string_view bytes) {
        return text_arena ? Text::borrow(text_arena->copy(bytes)) : Text::own(bytes);
    }

    // ---- reading ----
    unsigned char byte_at(std::uint32_t pos) const noexcept {
        return pos < size ? static_cast<unsigned char>(text[pos]) : 0;
    }
    unsigned char peek(std::uint32_t ahead = 0) const noexcept { return byte_at(offset + ahead); }
    bool at_end() const noexcept { return offset >= size; }
    bool in_flow() const noexcept { return flow_level > 0; }
    Span here() const noexcept { return Span{file_id, line, column, offset}; }
    std::string_view slice(std::uint32_t from, std::uint32_t to) const noexcept {
        return std::string_view(text + from, to - from);
    }

    // Steps over one character of any length.
    void advance() noexcept {
        std::uint32_t n = utf8::sequence_length(peek());
        offset = offset + n <= size ? offset + n : size;
        ++column;
    }
    // Steps over `n` ASCII characters.
    void advance_ascii(std::uint32_t n) noexcept {
        offset += n;
        column += n;
    }
    // Steps over one line break (CR LF counts once). Leaving the line of a
    // "---" marker ends its restriction whoever consumes the break.
    void consume_break() noexcept {
        if (peek() == '\r' && peek(1) == '\n')
            offset += 2;
        else
            offset += 1;
        ++line;
        column = 0;
        on_document_start_line = false;
    }
    void skip_spaces() noexcept {
        while (peek() == ' ') advance_ascii(1);
    }
    void skip_blanks() noexcept {
        while (is_blank(peek())) advance_ascii(1);
    }
    // The first byte past spaces and tabs, without moving.
    unsigned char peek_past_blanks() const noexcept {
        std::uint32_t p = offset;
        while (is_blank(byte_at(p))) ++p;
        return byte_at(p);
    }
    // "---" or "..." at column 0 followed by a blank, a break or the end.
    bool at_document_marker() const noexcept {
        if (column != 0) return false;
        unsigned char c = peek();
        if (c != '-' && c != '.') return false;
        return peek(1) == c && peek(2) == c && is_white_or_end(peek(3));
    }

    // ---- tokens ----
    // Each builds its event in place: one event per token, the hottest
    // store of the scanner.
    void queue(EventKind kind, Span span, bool flag = false) {
        tokens.emplace_back(kind, flag, ScalarStyle::Plain, Text(), span, span.offset);
    }
    void queue_text(EventKind kind, Span span, Text&& text) {
        tokens.emplace_back(kind, false, ScalarStyle::Plain, std::move(text), span, span.offset);
    }
    void queue_scalar(Span span, std::uint32_t end, ScalarStyle style, Text&& text) {
        tokens.emplace_back(EventKind::Scalar, false, style, std::move(text), span, end);
    }
    std::uint32_t token_count() const noexcept { return static_cast<std::uint32_t>(tokens.size()); }

    // ---- failure ----
    bool fail(std::string message, Span span) {
        error.message = std::move(message);
        error.span = span;
        return false;
    }
    bool fail_here(std::string message) { return fail(std::move(message), here()); }
};

// Signed comparisons for columns and lines against -1 sentinels.
inline bool column_le(std::uint32_t column, std::int32_t level) noexcept {
    return static_cast<std::int64_t>(column) <= static_cast<std::int64_t>(level);
}
inline bool column_lt(std::uint32_t column, std::int32_t level) noexcept {
    return static_cast<std::int64_t>(column) < static_cast<std::int64_t>(level);
}
inline bool same_line(std::uint32_t line, std::int32_t recorded) noexcept {
    return static_cast<std::int64_t>(line) == static_cast<std::int64_t>(recorded);
}

// ---- operations shared between the scanner's files ----

// Steps the scanner until the stream has ended or, when
// `stop_at_document_boundary`, until it has queued a document marker after
// which no event can change any more. False on failure (see `error`).
bool fetch_tokens(ScannerState& s, bool stop_at_document_boundary);

// The disallowed-character check over the whole text.
bool check_input(ScannerState& s);

// Skips blanks, breaks and comments before a token (records comments).
bool skip_to_next_token_slow(ScannerState& s);
inline bool skip_to_next_token(ScannerState& s) {
    // Most steps start right at their token: a scalar or ":" before them
    // has taken the break, the indentation or the one space already.
    const unsigned char c = s.peek();
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '#') return true;
    return skip_to_next_token_slow(s);
}

// Block structure.
// Opens a block collection at `column` when it is right of the current one.
bool roll_indent_slow(ScannerState& s, std::uint32_t column, EventKind kind, Span span);
inline bool roll_indent(ScannerState& s, std::uint32_t column, EventKind kind, Span span) {
    // The usual case first: a flow context, or a level that is already open.
    if (s.in_flow() ||
        (!s.on_document_start_line && static_cast<std::int64_t>(s.indent) >= static_cast<std::int64_t>(column)))
        return true;
    return roll_indent_slow(s, column, kind, span);
}
// Closes the block levels right of `column`.
void unroll_indent_slow(ScannerState& s, std::int64_t column);
inline void unroll_indent(ScannerState& s, std::int64_t column) {
    if (s.in_flow() || static_cast<std::int64_t>(s.indent) <= column) return;
    unroll_indent_slow(s, column);
}
void save_simple_key(ScannerState& s);
// Forgets the pending key; fails when a node property was waiting on it.
bool drop_pending_simple_key(ScannerState& s);
inline bool drop_simple_key(ScannerState& s) { return !s.simple_key.pending || drop_pending_simple_key(s); }

// The implicit-key path shared by plain and quoted scalars, run once the
// look-ahead found ":" after a scalar: queues the block mapping start (block
// context), Key, the scalar and Value.
bool queue_implicit_key(ScannerState& s, Span start, std::uint32_t end, ScalarStyle style, Text&& text);

// Scalars.
bool scan_plain_scalar(ScannerState& s);
bool scan_single_quoted_scalar(ScannerState& s);
bool scan_double_quoted_scalar(ScannerState& s);
bool scan_block_scalar(ScannerState& s, bool literal);

}  // namespace ostrel::detail
