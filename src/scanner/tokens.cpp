// Token scanning: one step of the scanner.
//
// A step skips blanks, breaks and comments, closes the block levels the
// indentation has left, and recognises the next token by its first
// character. Block structure is indentation-driven: `indent` is the column of
// the innermost open block collection (-1 outside any), with the enclosing
// levels on a stack; a token left of `indent` closes levels with BlockEnd.
//
// The hard part of YAML scanning is the implicit ("simple") key: in
// "key: value" nothing at "key" says a mapping begins. Two mechanisms find
// them:
//  - a plain or quoted scalar looks past itself for ":" once it is scanned,
//    and if it finds one queues MappingStart, Key, the scalar and Value
//    itself;
//  - a key that begins with an anchor, tag, alias or flow collection cannot
//    be judged that way, so its start is remembered (the pending simple key)
//    and the ":" that arrives on the same line inserts MappingStart and Key
//    back at that point of the queue. Those inserted tokens carry the key's
//    line and column but the ":" offset, as no byte offset is kept for the
//    key. Both paths leave the same state behind: after a key's ":" no
//    second key and no block sequence may begin on its line ("a: b: c",
//    "&a a: b: c" and "[a]: b: c" get no second key, and the decoders
//    refuse the mapping that the keyless ":" opens).
//
// Flow collections count their depth (at most 1000 open) and keep per entry
// whether it holds anything yet, whether it began with "?" and whether it has
// had its ":", so that missing and stray commas are caught: an entry is at
// most "? key : value", and a second ":" or a "?" after its start begins
// another entry, which needs its comma ("{a: b: c}", "{[k]::}", "[[a] ? b]").
#include "scanner/messages.hpp"
#include "scanner/scanner_state.hpp"

namespace ostrel::detail {

using namespace scanner_messages;

// ---- block structure ----

bool roll_indent_slow(ScannerState& s, std::uint32_t column, EventKind kind, Span span) {
    if (s.in_flow()) return true;
    if (s.on_document_start_line) return s.fail(std::string(kCollectionOnDocumentStart), span);
    if (static_cast<std::int64_t>(s.indent) >= static_cast<std::int64_t>(column)) return true;
    s.indents.push_back(IndentLevel{s.indent, s.is_sequence});
    s.indent = static_cast<std::int32_t>(column);
    s.is_sequence = kind == EventKind::SequenceStart;
    s.queue(kind, span, false);
    return true;
}

static void pop_level(ScannerState& s) {
    if (s.indents.empty()) {
        s.indent = -1;
        s.is_sequence = false;
    } else {
        s.indent = s.indents.back().indent;
        s.is_sequence = s.indents.back().is_sequence;
        s.indents.pop_back();
    }
}

void unroll_indent_slow(ScannerState& s, std::int64_t column) {
    if (s.in_flow()) return;
    while (static_cast<std::int64_t>(s.indent) > column) {
        s.queue(EventKind::BlockEnd, s.here());
        pop_level(s);
        s.level_closed = true;
    }
}

void save_simple_key(ScannerState& s) {
    if (s.in_flow() || !s.simple_key_allowed || s.simple_key.pending) return;
    s.simple_key = SimpleKey{true, s.token_count(), s.line, s.column, s.tab_seen, false, {}};
}

bool drop_pending_simple_key(ScannerState& s) {
    s.simple_key.pending = false;
    if (s.simple_key.property_error) return s.fail(std::string(kPropertyNotIndented), s.simple_key.property_span);
    return true;
}

// ---- tokens ----

static bool scan_block_entry(ScannerState& s, bool previous_was_entry) {
    Span dash = s.here();
    if (s.tab_seen) return s.fail(std::string(kTabIndentation), dash);
    if (same_line(s.line, s.last_key_line)) return s.fail(std::string(kSequenceOnKeyLine), dash);
    if (same_line(s.line, s.last_property_line)) return s.fail(std::string(kSequenceAfterProperty), dash);
    bool opens = static_cast<std::int64_t>(s.indent) >= static_cast<std::int64_t>(s.column) || !s.is_sequence ||
                 previous_was_entry || !s.level_closed;
    if (!opens) return s.fail(std::string(kEntryPastSequence), dash);
    if (!roll_indent(s, s.column, EventKind::SequenceStart, dash)) return false;
    s.advance_ascii(1);
    if (s.peek() == ' ') s.advance_ascii(1);
    s.simple_key_allowed = true;
    s.after_block_entry = true;
    s.queue(EventKind::SequenceEntry, dash);
    return true;
}

// The ":" of a flow entry; a second one begins another entry.
static bool note_flow_value(ScannerState& s, Span colon) {
    if (s.flow_value_seen) return s.fail(std::string(kMissingComma), colon);
    s.flow_value_seen = true;
    s.flow_entry_has_content = true;
    return true;
}

static bool scan_value_indicator(ScannerState& s) {
    Span colon = s.here();
    bool key_on_line = false;  // the ":" ends a saved block key on its own line
    if (s.in_flow()) {
        if (!note_flow_value(s, colon)) return false;
    } else {
        SimpleKey key = s.simple_key;
        s.simple_key.pending = false;
        key_on_line = key.pending && key.line == s.line;
        if (!key_on_line) {
            if (key.pending && key.property_error) return s.fail(std::string(kPropertyNotIndented), key.property_span);
            if (!roll_indent(s, s.column, EventKind::MappingStart, colon)) return false;
        } else {
            if (key.tab_before) return s.fail(std::string(kTabIndentation), colon);
            Span inserted{s.file_id, key.line, key.column, colon.offset};
            YamlEvent key_event;
            key_event.kind = EventKind::Key;
            key_event.span = inserted;
            key_event.end = inserted.offset;
            auto at = s.tokens.begin() + key.token_number;
            if (static_cast<std::int64_t>(s.indent) < static_cast<std::int64_t>(key.column)) {
                s.indents.push_back(IndentLevel{s.indent, s.is_sequence});
                s.indent = static_cast<std::int32_t>(key.column);
                s.is_sequence = false;
                YamlEvent start;
                start.kind = EventKind::MappingStart;
                start.span = inserted;
                start.end = inserted.offset;
                YamlEvent pair[2] = {std::move(start), std::move(key_event)};
                s.tokens.insert(at, std::make_move_iterator(pair), std::make_move_iterator(pair + 2));
            } else {
                s.tokens.insert(at, std::move(key_event));
            }
            // The key's ":" leaves its line as a key found by look-ahead
            // does: no other key and no block sequence may begin on it, so
            // "&a k: b: c" and "[k]: - b" are refused as "k: b: c" and
            // "k: - b" are.
            s.last_key_line = static_cast<std::int32_t>(s.line);
        }
    }
    s.advance_ascii(1);
    if (s.peek() == ' ') s.advance_ascii(1);
    s.simple_key_allowed = !key_on_line;
    s.flow_node_ended = false;
    if (!s.in_flow()) s.after_block_value = true;
    s.queue(EventKind::Value, colon);
    return true;
}

bool queue_implicit_key(ScannerState& s, Span start, std::uint32_t end, ScalarStyle style, Text&& text) {
    bool block = !s.in_flow();
    if (block && !roll_indent(s, start.column, EventKind::MappingStart, start)) return false;
    if (!block && !note_flow_value(s, s.here())) return false;
    s.queue(EventKind::Key, start, false);
    s.queue_scalar(start, end, style, std::move(text));
    if (block) {
        s.last_key_line = static_cast<std::int32_t>(s.line);
        s.after_block_value = true;
    }
    Span colon = s.here();
    s.advance_ascii(1);
    if (s.peek() == ' ') s.advance_ascii(1);
    s.queue(EventKind::Value, colon);
    s.flow_node_ended = false;
    return true;
}

static bool scan_explicit_key(ScannerState& s) {
    Span question = s.here();
    bool block = !s.in_flow();
    if (block) {
        if (s.tab_seen) return s.fail(std::string(kTabIndentation), question);
        if (!roll_indent(s, s.column, EventKind::MappingStart, question)) return false;
    }
    s.advance_ascii(1);
    if (block && s.peek() == '\t') return s.fail_here(std::string(kTabIndentation));
    if (s.peek() == ' ') s.advance_ascii(1);
    s.simple_key_allowed = true;
    s.flow_node_ended = false;
    if (!block) s.flow_explicit_key = true;
    s.queue(EventKind::Key, question, true);
    return true;
}

static bool scan_document_marker(ScannerState& s, bool start) {
    Span marker = s.here();
    unroll_indent(s, -1);
    s.indent = -1;
    s.advance_ascii(3);
    if (start) {
        s.simple_key_allowed = false;
        s.on_document_start_line = true;
        s.queue(EventKind::DocumentStart, marker);
        return true;
    }
    unsigned char next = s.peek_past_blanks();
    if (!has_class(next, kBreak | kEnd) && next != '#') return s.fail(std::string(kContentAfterDocumentEnd), marker);
    s.simple_key_allowed = false;
    s.directive_allowed = true;
    s.queue(EventKind::DocumentEnd, marker);
    return true;
}

static bool scan_directive(ScannerState& s) {
    Span percent = s.here();
    if (!s.directive_allowed) return s.fail(std::string(kMisplacedDirective), percent);
    unroll_indent(s, -1);
    s.advance_ascii(1);
    std::uint32_t from = s.offset;
    while (!has_class(s.peek(), kBreak | kEnd)) s.advance();
    s.simple_key_allowed = false;
    s.queue_text(EventKind::Directive, percent, Text::own(s.slice(from, s.offset)));
    return true;
}

// The indentation rule for anchors and tags in block context; see
// SimpleKey::property_error. Saves the simple key the property may start.
static bool property_start(ScannerState& s, Span property) {
    bool breaks_rule = !s.in_flow() && s.after_block_value &&
                       static_cast<std::int64_t>(s.indent) >= static_cast<std::int64_t>(s.column);
    save_simple_key(s);
    if (!breaks_rule) return true;
    if (s.simple_key.pending && s.simple_key.line == s.line) {
        if (!s.simple_key.property_error) {
            s.simple_key.property_error = true;
            s.simple_key.property_span = property;
        }
        return true;
    }
    return s.fail(std::string(kPropertyNotIndented), property);
}

static bool scan_anchor_or_alias(ScannerState& s, bool anchor) {
    Span indicator = s.here();
    if (anchor) {
        if (!property_start(s, indicator)) return false;
    } else {
        save_simple_key(s);
    }
    s.advance_ascii(1);
    std::uint32_t from = s.offset;
    while (!has_class(s.peek(), kNameStop)) s.advance();
    if (s.offset == from) return s.fail(std::string(anchor ? kExpectedAnchorName : kExpectedAliasName), indicator);
    if (anchor && (s.peek() == '[' || s.peek() == '{')) return s.fail_here(std::string(kPropertyAgainstFlow));
    s.simple_key_allowed = false;
    if (anchor && !s.in_flow()) s.last_property_line = static_cast<std::int32_t>(s.line);
    if (!anchor && s.in_flow()) {
        s.flow_node_ended = true;
        s.flow_node_line = indicator.line;
    }
    s.queue_text(anchor ? EventKind::Anchor : EventKind::Alias, indicator, Text::own(s.slice(from, s.offset)));
    return true;
}

static bool scan_tag(ScannerState& s) {
    Span bang = s.here();
    if (!property_start(s, bang)) return false;
    if (!s.in_flow()) s.last_property_line = static_cast<std::int32_t>(s.line);
    s.advance_ascii(1);
    if (s.peek() == '<') {
        s.advance_ascii(1);
        std::uint32_t from = s.offset;
        for (;;) {
            unsigned char c = s.peek();
            if (c == '>') break;
            if (has_class(c, kBlank | kBreak | kEnd)) return s.fail_here(std::string(kUnterminatedVerbatimTag));
            s.advance();
        }
        if (s.offset == from) return s.fail_here(std::string(kEmptyVerbatimTag));
        s.advance_ascii(1);
        if (s.peek() == '[' || s.peek() == '{') return s.fail_here(std::string(kPropertyAgainstFlow));
    } else {
        // The suffix ends at a blank, a break, "," or the end. "[" and "{"
        // belong to the tag, and so does a "]" or "}" that closes one of
        // them ("!foo[x]" is one tag); an unmatched one ends it. A bracket
        // still open where the suffix ends opened a flow collection written
        // against the tag ("!t{a: b}", "!t[a, b]"), which is refused rather
        // than read as part of a tag name.
        std::uint32_t open_brackets = 0;
        Span outer_bracket;
        for (;;) {
            unsigned char c = s.peek();
            if (has_class(c, kBlank | kBreak | kEnd) || c == ',') break;
            if (c == '[' || c == '{') {
                if (open_brackets++ == 0) outer_bracket = s.here();
            } else if (c == ']' || c == '}') {
                if (open_brackets == 0) break;
                --open_brackets;
            }
            s.advance();
        }
        if (open_brackets != 0) return s.fail(std::string(kPropertyAgainstFlow), outer_bracket);
    }
    s.simple_key_allowed = false;
    s.queue_text(EventKind::Tag, bang, Text::own(s.slice(bang.offset, s.offset)));
    return true;
}

static bool scan_flow_start(ScannerState& s, bool mapping) {
    Span bracket = s.here();
    if (s.flow_level >= kMaxFlowDepth)
        return s.fail(fill_message(kNestingTooDeep, {std::to_string(kMaxFlowDepth)}), bracket);
    if (!s.in_flow()) {
        s.flow_start_line = s.line;
        s.flow_block_indent = s.indent;
        save_simple_key(s);
        // A flow indicator state left over from an earlier collection must
        // not leak into this one.
        s.adjacent_value_allowed = false;
    }
    s.advance_ascii(1);
    ++s.flow_level;
    s.flow_kinds.push_back(FlowLevel{mapping, s.flow_explicit_key, s.flow_value_seen});
    s.simple_key_allowed = true;
    s.flow_entry_has_content = false;
    s.flow_node_ended = false;
    s.flow_explicit_key = false;
    s.flow_value_seen = false;
    s.queue(mapping ? EventKind::MappingStart : EventKind::SequenceStart, bracket, true);
    return true;
}

static bool scan_flow_end(ScannerState& s, bool mapping) {
    Span bracket = s.here();
    s.advance_ascii(1);
    --s.flow_level;
    FlowLevel opened = s.flow_kinds.back();
    s.flow_kinds.pop_back();
    if (opened.is_mapping != mapping)
        return s.fail(fill_message(kMismatchedBracket, {mapping ? "}" : "]", mapping ? "[" : "{"}), bracket);
    s.flow_explicit_key = opened.outer_explicit_key;
    s.flow_value_seen = opened.outer_value_seen;
    s.simple_key_allowed = false;
    s.flow_entry_has_content = true;
    s.flow_node_ended = true;
    s.adjacent_value_allowed = true;
    s.flow_node_line = s.line;
    s.queue(mapping ? EventKind::MappingEnd : EventKind::SequenceEnd, bracket);
    if (s.flow_level == 0) {
        unsigned char next = s.peek_past_blanks();
        if (!has_class(next, kBreak | kEnd) && next != '#' && next != ':')
            return s.fail_here(fill_message(kContentAfter, {"flow collection"}));
        if (next == ':' && s.line != s.flow_start_line) return s.fail(std::string(kMultilineFlowKey), bracket);
    }
    return true;
}

static bool scan_flow_entry(ScannerState& s) {
    Span comma = s.here();
    if (!s.flow_entry_has_content) return s.fail(std::string(kEmptyFlowEntry), comma);
    s.advance_ascii(1);
    s.simple_key_allowed = true;
    s.flow_entry_has_content = false;
    s.flow_node_ended = false;
    s.flow_explicit_key = false;
    s.flow_value_seen = false;
    s.queue(EventKind::FlowEntry, comma);
    return true;
}

[[gnu::always_inline]] static inline bool dispatch_block(ScannerState& s) {
    unsigned char c = s.peek();
    if (c != '!' && c != '&') s.after_block_value = false;
    bool previous_was_entry = s.after_block_entry;
    s.after_block_entry = false;
    if (c == '%' && s.column == 0) return scan_directive(s);
    s.directive_allowed = false;
    switch (c) {
        case '!': return scan_tag(s);
        case '"': return scan_double_quoted_scalar(s);
        case '#': return s.fail_here(std::string(kCommentNeedsWhitespace));
        case '&': return scan_anchor_or_alias(s, true);
        case '\'': return scan_single_quoted_scalar(s);
        case '*': return scan_anchor_or_alias(s, false);
        case ',': return s.fail_here(std::string(kPlainStartsWithComma));
        case '-':
            if (is_white_or_end(s.peek(1))) return scan_block_entry(s, previous_was_entry);
            if (s.at_document_marker()) return scan_document_marker(s, true);
            break;
        case '.':
            if (s.at_document_marker()) return scan_document_marker(s, false);
            break;
        case ':':
            if (is_white_or_end(s.peek(1))) return scan_value_indicator(s);
            break;
        case '>': return scan_block_scalar(s, false);
        case '?':
            if (is_white_or_end(s.peek(1))) return scan_explicit_key(s);
            break;
        case '@':
        case '`': return s.fail_here(fill_message(kReservedIndicator, {std::string_view(s.text + s.offset, 1)}));
        case '[': return scan_flow_start(s, false);
        case '{': return scan_flow_start(s, true);
        case ']':
        case '}': return s.fail_here(fill_message(kUnexpectedClosingBracket, {std::string_view(s.text + s.offset, 1)}));
        case '|': return scan_block_scalar(s, true);
        default: break;
    }
    return scan_plain_scalar(s);
}

[[gnu::always_inline]] static inline bool dispatch_flow(ScannerState& s) {
    unsigned char c = s.peek();
    if (s.at_document_marker()) return s.fail_here(std::string(kMarkerInFlow));
    bool adjacent_value = s.adjacent_value_allowed;
    s.adjacent_value_allowed = false;
    if (s.flow_node_ended) {
        bool allowed =
            c == '#' || c == ',' || c == ':' || c == ']' || c == '}' || (c == '-' && is_white_end_or_flow(s.peek(1)));
        if (!allowed) return s.fail_here(std::string(kMissingComma));
        if (c == ':' && !s.flow_explicit_key && !s.flow_kinds.back().is_mapping && s.line != s.flow_node_line)
            return s.fail_here(std::string(kFlowSequenceKeyLines));
    }
    switch (c) {
        case '!':
            if (!scan_tag(s)) return false;
            s.flow_entry_has_content = true;
            return true;
        case '"':
            if (!scan_double_quoted_scalar(s)) return false;
            s.flow_entry_has_content = true;
            return true;
        case '&':
        case '*':
            if (!scan_anchor_or_alias(s, c == '&')) return false;
            s.flow_entry_has_content = true;
            return true;
        case '\'':
            if (!scan_single_quoted_scalar(s)) return false;
            s.flow_entry_has_content = true;
            return true;
        case ',': return scan_flow_entry(s);
        case '-':
            if (is_white_end_or_flow(s.peek(1))) return s.fail_here(std::string(kBareDash));
            break;
        case '#': return s.fail_here(std::string(kCommentNeedsWhitespace));
        case ':':
            if (adjacent_value || is_white_end_or_flow(s.peek(1))) return scan_value_indicator(s);
            break;
        case '?':
            if (is_white_end_or_flow(s.peek(1))) {
                // Only an entry's first token: after a property, a ":" or
                // another "?" it begins the next entry.
                if (s.flow_entry_has_content) return s.fail_here(std::string(kMissingComma));
                if (!scan_explicit_key(s)) return false;
                s.flow_entry_has_content = true;
                return true;
            }
            break;
        case '@':
        case '`': return s.fail_here(fill_message(kReservedIndicator, {std::string_view(s.text + s.offset, 1)}));
        case '[': return scan_flow_start(s, false);
        case '{': return scan_flow_start(s, true);
        case ']': return scan_flow_end(s, false);
        case '}': return scan_flow_end(s, true);
        default: break;
    }
    if (!scan_plain_scalar(s)) return false;
    s.flow_entry_has_content = true;
    return true;
}

// One scanning step: queues at least one token or fails. Inlined into the
// driving loop below, which runs once per token.
[[gnu::always_inline]] static inline bool fetch_next_tokens(ScannerState& s) {
    if (!s.stream_started) {
        if (!check_input(s)) return false;
        s.stream_started = true;
        s.queue(EventKind::StreamStart, s.here());
        return true;
    }
    s.tab_seen = false;
    std::uint32_t step_line = s.line;
    if (!skip_to_next_token(s)) return false;
    if (s.in_flow()) {
        if (s.line != step_line && !s.at_end() && column_le(s.column, s.flow_block_indent))
            return s.fail_here(std::string(kFlowUnderindented));
    } else {
        s.level_closed = false;
        unroll_indent(s, s.column);
        if (s.is_sequence && static_cast<std::int64_t>(s.column) == s.indent &&
            !(s.peek() == '-' && is_white_or_end(s.peek(1)))) {
            s.queue(EventKind::BlockEnd, s.here());
            pop_level(s);
        }
    }
    if (s.at_end()) {
        if (s.in_flow()) return s.fail_here(std::string(kUnclosedFlow));
        if (!drop_simple_key(s)) return false;
        unroll_indent(s, -1);
        s.stream_ended = true;
        s.queue(EventKind::StreamEnd, s.here());
        return true;
    }
    return s.in_flow() ? dispatch_flow(s) : dispatch_block(s);
}

bool fetch_tokens(ScannerState& s, bool stop_at_document_boundary) {
    const std::size_t before = s.tokens.size();
    while (!s.stream_ended) {
        if (!fetch_next_tokens(s)) return false;
        // A marker at block level with no key pending: every event before it
        // is final (only a pending key inserts events behind the last one).
        if (stop_at_document_boundary && s.tokens.size() > before && !s.simple_key.pending && !s.in_flow()) {
            const EventKind last = s.tokens.back().kind;
            if (last == EventKind::DocumentStart || last == EventKind::DocumentEnd) break;
        }
    }
    return true;
}

}  // namespace ostrel::detail
