/*
 * Writes one value tree as YAML text into a single growing buffer. The Emitter walks the tree
 * recursively: emit_document picks block or flow form for the root, the block writers hand each
 * child to emit_block_value or emit_block_string, and every scalar goes through
 * write_string_scalar, which settles on plain, literal-block or quoted text. The methods share the
 * output buffer, the lazily updated line tracking (line_start_, scanned_) that width decisions
 * rely on, in_key_ (which turns folding and line breaking off), and failed_/error_, which keep the
 * first tag-on-tag refusal. write_yaml_document runs the walk under the stack guard and returns
 * either the buffer or that refusal.
 */
#include "encode/yaml_writer.hpp"

#include <cstring>

#include "common/limits.hpp"
#include "common/stack_guard.hpp"
#include "common/utf8.hpp"
#include "encode/key_order.hpp"
#include "encode/plain_scalar.hpp"
#include "encode/text_scan.hpp"
#include "value/scalar_text.hpp"

namespace ostrel {

namespace {

// Capacity the constructor reserves; the buffer still grows past it when needed.
constexpr std::size_t kInitialReserve = 1024;

// try_literal_block calls this only when the text has no trailing line feed; a trailing one
// already proves there is a line feed.
bool has_line_feed(std::string_view text) { return std::memchr(text.data(), '\n', text.size()) != nullptr; }

// A space that is neither the first nor the last byte and has a non-space on
// each side: a point where a quoted scalar may fold.
bool is_fold_point(std::string_view text, std::size_t i) {
    // For "a b", i = 1 qualifies; in "a  b" neither space does, and a space at either end never
    // does.
    return text[i] == ' ' && i > 0 && i + 1 < text.size() && text[i - 1] != ' ' && text[i + 1] != ' ';
}

bool has_fold_point(std::string_view text) {
    // The search starts at 1 because index 0 can never be a fold point.
    for (std::size_t i = text.find(' ', 1); i != std::string_view::npos; i = text.find(' ', i + 1)) {
        if (is_fold_point(text, i)) return true;
    }
    return false;
}

// A character that the single-quoted form cannot carry unchanged: controls
// (tab included), DEL, C1 controls other than U+0085, U+FFFE/U+FFFF, and "'"
// (which is doubled, but then the double-quoted form is preferred).
bool needs_double_quotes(std::string_view text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = s[i];
        if (c < 0x20 || c == 0x7F || c == '\'') return true;
        // The i + 1 < n and i + 2 < n guards leave a lead byte cut off at the end of the text
        // unflagged.
        if (c == 0xC2 && i + 1 < n && s[i + 1] >= 0x80 && s[i + 1] <= 0x9F && s[i + 1] != 0x85) return true;
        if (c == 0xEF && i + 2 < n && s[i + 1] == 0xBF && (s[i + 2] == 0xBE || s[i + 2] == 0xBF)) return true;
    }
    return false;
}

// Whether the byte at `i`, one that find_literal_stop stopped at other than
// a line feed, may stand in a literal block: only the lead bytes of
// characters other than C1 controls and U+FFFE/U+FFFF.
bool literal_carries(const unsigned char* s, std::size_t i, std::size_t n) {
    // `n` is the literal body's end, so a 0xC2 that is the body's last byte is accepted.
    if (s[i] == 0xC2) return !(i + 1 < n && utf8::is_c1_control(s[i + 1]));
    if (s[i] == 0xEF) return !utf8::is_noncharacter_at(s, i, n);
    return false;  // a control character or DEL
}

// `count` spaces at `p`, the usual short indentations without a call.
void write_spaces(char* p, std::size_t count) {
    // Sixteen spaces: counts up to 16 are copied from this constant, longer ones are filled with
    // memset.
    constexpr std::string_view kSpaces = "                ";
    if (count <= kSpaces.size()) {
        copy_bytes(p, kSpaces.data(), count);
    } else {
        std::memset(p, ' ', count);
    }
}

bool has_flow_indicator(std::string_view text, bool question_mark) {
    // In PyYAML mode a "?" also sends a scalar inside a flow collection to quotes.
    return text.find_first_of(question_mark ? ",[]{}?" : ",[]{}") != std::string_view::npos;
}

}  // namespace

// The buffer may arrive holding earlier text, so it is cleared first; options_ is kept by
// reference, so the options must outlive the Emitter.
Emitter::Emitter(const EmitOptions& options, ByteBuffer&& out) : out_(std::move(out)), options_(options) {
    out_.clear();
    out_.reserve(kInitialReserve);
}

bool Emitter::is_block_collection(const YamlValue& v) const {
    // With flow_style every collection is written in flow form; empty collections never count as
    // block ones and end up as "[]" or "{}" through emit_flow_value.
    if (options_.flow_style) return false;
    if (v.is(ValueKind::Sequence)) return !v.items().empty();
    if (v.is(ValueKind::Mapping)) return !v.pairs().empty();
    return false;
}

void Emitter::spaces(std::size_t count) {
    // Reserves `count` bytes, fills them with spaces, then commits them to the buffer's size.
    write_spaces(out_.prepare(count), count);
    out_.commit(count);
}

std::size_t Emitter::line_length() {
    // Only the bytes appended since the previous call are searched, backwards, for the last line
    // feed. Example: after "a:\n  b" with scanned_ 0, the hit at index 2 sets line_start_ to 3,
    // and the length is 3.
    if (scanned_ < out_.size()) {
        const void* hit = memrchr(out_.data() + scanned_, '\n', out_.size() - scanned_);
        if (hit) line_start_ = static_cast<std::size_t>(static_cast<const char*>(hit) - out_.data()) + 1;
        scanned_ = out_.size();
    }
    return out_.size() - line_start_;
}

std::uint32_t Emitter::line_indentation() {
    // Refreshes line_start_, then counts the spaces that open the current line; flow collections
    // base their continuation indentation on it.
    line_length();
    std::size_t i = line_start_;
    while (i < out_.size() && out_[i] == ' ') ++i;
    return static_cast<std::uint32_t>(i - line_start_);
}

void Emitter::write_null() { out_.append(options_.null_style == NullStyle::Tilde ? "~" : "null"); }

bool Emitter::write_tag(const TaggedValue& tagged) {
    // The tag goes out before the check; once failed_ is set, write_yaml_document returns the
    // error in place of the buffer, and only the first refusal's message is kept.
    out_.append(tagged.tag.view());
    if (tagged.value->is(ValueKind::Tagged)) {
        if (!failed_) {
            failed_ = true;
            error_.message = kTagWrapsTagMessage;
        }
        return false;
    }
    return true;
}

void Emitter::emit_document(const YamlValue& root) {
    if (options_.explicit_start) out_.append("---\n");
    if (root.is(ValueKind::String)) {
        // A root string is written at indentation step(), so its literal-block lines are indented.
        emit_block_string(root.as_string().view(), step());
    } else if (is_block_collection(root)) {
        if (root.is(ValueKind::Sequence)) {
            emit_block_sequence(root.items(), 0);
        } else {
            emit_block_mapping(root.pairs(), 0);
        }
    } else if (root.is(ValueKind::Tagged)) {
        // The tagged root's value goes through emit_block_value at column 0, which writes its own
        // " " or line feed after the tag.
        if (write_tag(root.tagged())) emit_block_value(*root.tagged().value, 0);
    } else {
        emit_flow_value(root, false);
        out_.push_back('\n');
    }
    if (options_.explicit_end) out_.append("...\n");
}

void Emitter::emit_block_mapping(const PairList& pairs, std::uint32_t n) {
    // Each block mapping adds a nesting level under the stack guard.
    with_stack_guard([&] { emit_block_mapping_entries(pairs, n, false); });
}

void Emitter::emit_block_mapping_entries(const PairList& pairs, std::uint32_t n, bool first_positioned) {
    auto entry = [&](const MappingPair& pair, bool first) {
        // When `first_positioned` is set, the first key goes right after "- " on the dash line, so
        // its indentation is not written again.
        if (!(first && first_positioned)) spaces(n);
        emit_block_mapping_entry(pair.key, pair.value, n, first);
    };
    if (options_.sort_keys && pairs.size() >= 2) {
        // Sorting is skipped for fewer than two pairs; `order` holds pointers to the entries of
        // `pairs`.
        auto order = ordered_mapping_entries(pairs, true);
        for (std::size_t i = 0; i < order.size(); ++i) entry(*order[i], i == 0);
    } else {
        for (std::size_t i = 0; i < pairs.size(); ++i) entry(pairs[i], i == 0);
    }
}

void Emitter::emit_key(const YamlValue& key, bool in_flow) {
    // The previous flag is restored rather than cleared, because keys can nest (a flow key holding
    // a mapping with its own keys), and the outer key must stay marked.
    bool saved = in_key_;
    in_key_ = true;
    emit_flow_value(key, in_flow);
    in_key_ = saved;
}

bool Emitter::is_long_key(std::size_t key_start) {
    // Characters never outnumber bytes, so short keys need no count.
    return out_.size() - key_start > kMaxImplicitKeyChars &&
           utf8::count_chars(out_.view().substr(key_start)) > kMaxImplicitKeyChars;
}

void Emitter::emit_block_mapping_entry(const YamlValue& key, const YamlValue& value, std::uint32_t n, bool first) {
    std::size_t key_start = out_.size();
    // A tagged key on any entry except the first is written after "? "; the first entry's tagged
    // key stays implicit.
    bool is_explicit = !first && key.is(ValueKind::Tagged);
    if (is_explicit) out_.append("? ");
    emit_key(key, false);
    // Length can only be judged once the key is written, so "? " is inserted in front of it
    // afterwards, which moves the key's bytes.
    if (!is_explicit && is_long_key(key_start)) {
        out_.insert(key_start, "? ");
        is_explicit = true;
    }
    // In explicit form the ":" starts the next line at the entry's indentation n.
    if (is_explicit) {
        out_.push_back('\n');
        spaces(n);
    }
    out_.push_back(':');
    emit_block_value(value, n);
}

// Each branch writes its own separator (" " or line feed) after the ":", "- " or tag, and finishes
// with a line feed.
void Emitter::emit_block_value(const YamlValue& value, std::uint32_t c) {
    if (value.is(ValueKind::Null) && options_.null_style == NullStyle::Empty) {
        out_.push_back('\n');
    } else if (value.is(ValueKind::String)) {
        out_.push_back(' ');
        // Literal-block lines of the string sit one step deeper than the key.
        emit_block_string(value.as_string().view(), c + step());
    } else if (is_block_collection(value)) {
        out_.push_back('\n');
        if (value.is(ValueKind::Sequence)) {
            emit_block_sequence(value.items(), options_.indentless_sequences ? c : c + step());
        } else {
            emit_block_mapping(value.pairs(), c + step());
        }
    } else if (value.is(ValueKind::Tagged)) {
        out_.push_back(' ');
        if (!write_tag(value.tagged())) return;
        const YamlValue& inner = *value.tagged().value;
        // A block sequence under a tag goes one step deeper even when indentless_sequences is on;
        // any other inner value recurses with the same column, so a tagged string comes out as
        // "!tag text".
        if (inner.is(ValueKind::Sequence) && is_block_collection(inner)) {
            out_.push_back('\n');
            emit_block_sequence(inner.items(), c + step());
        } else {
            emit_block_value(inner, c);
        }
    } else {
        out_.push_back(' ');
        emit_flow_value(value, false);
        out_.push_back('\n');
    }
}

// `n` is the dash column; every child of an item is written at n + 2, just past "- ".
void Emitter::emit_block_sequence(const ItemList& items, std::uint32_t n) {
    with_stack_guard([&] {
        for (const auto& item : items) {
            spaces(n);
            out_.push_back('-');
            if (item.is(ValueKind::Null) && options_.null_style == NullStyle::Empty) {
                out_.push_back('\n');
            } else if (item.is(ValueKind::String)) {
                out_.push_back(' ');
                emit_block_string(item.as_string().view(), n + 2);
            } else if (is_block_collection(item)) {
                if (item.is(ValueKind::Sequence)) {
                    out_.push_back('\n');
                    emit_block_sequence(item.items(), n + 2);
                } else {
                    out_.push_back(' ');
                    // The mapping's first key shares the dash line, and the entries after it line
                    // up under it at n + 2.
                    with_stack_guard([&] { emit_block_mapping_entries(item.pairs(), n + 2, true); });
                }
            } else if (item.is(ValueKind::Tagged)) {
                out_.push_back(' ');
                // After a refusal only "- " and the tag have been written for this item; the loop
                // goes on with the next one.
                if (!write_tag(item.tagged())) continue;
                const YamlValue& inner = *item.tagged().value;
                if (inner.is(ValueKind::Sequence) && is_block_collection(inner)) {
                    out_.push_back('\n');
                    emit_block_sequence(inner.items(), n + 2);
                } else {
                    emit_block_value(inner, n);
                }
            } else {
                out_.push_back(' ');
                emit_flow_value(item, false);
                out_.push_back('\n');
            }
        }
    });
}

void Emitter::emit_block_string(std::string_view text, std::uint32_t m) {
    // The plain test first: a text that may be plain holds no line feed, so
    // a literal block is out of the question without looking for one.
    bool needs_quotes = text.empty() || plain_scalar_needs_quotes(options_.resolver_mode, text);
    // A text that may be plain is written plain, even when it is long; only texts that need quotes
    // are tried as a literal block first.
    if (needs_quotes && try_literal_block(text, m)) return;
    write_string_scalar(text, false, needs_quotes);
    out_.push_back('\n');
}

bool Emitter::try_literal_block(std::string_view text, std::uint32_t m) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t body_end = text.size();
    while (body_end > 0 && text[body_end - 1] == '\n') --body_end;
    const std::size_t trailing = text.size() - body_end;
    // A single line with no line feed, such as "abc", is quoted instead.
    if (trailing == 0 && !has_line_feed(text)) return false;
    // A first line that starts with a blank would be read as indentation.
    if (body_end > 0) {
        std::size_t first = 0;
        while (text[first] == '\n') ++first;
        if (text[first] == ' ' || text[first] == '\t') return false;
    }
    // PyYAML reads NEL as a line break inside block scalars.
    if (options_.resolver_mode == ResolverMode::PyYamlCompat && has_unicode_line_breaks(text)) return false;

    // The lines are written as the scan finds their ends; a character a
    // literal block cannot carry takes back what was written.
    const std::size_t mark = out_.size();
    out_.push_back('|');
    // No trailing line feed takes strip "-"; exactly one after a body takes the default clip; more
    // than one, or a text made only of line feeds, takes keep "+".
    if (trailing == 0) {
        out_.push_back('-');
    } else if (trailing > 1 || body_end == 0) {
        out_.push_back('+');
    }
    out_.push_back('\n');
    std::size_t start = 0;
    while (true) {
        // The scan stops at body_end, so the trailing line feeds are never scanned; a stop at a
        // byte other than a line feed is checked and the scan resumes after it.
        std::size_t end = text_scan::find_literal_stop(s, start, body_end);
        while (end < body_end && s[end] != '\n') {
            if (!literal_carries(s, end, body_end)) {
                out_.truncate(mark);
                return false;
            }
            end = text_scan::find_literal_stop(s, end + 1, body_end);
        }
        const std::size_t length = end - start;
        // An empty line gets its line feed only, with no indentation.
        if (length == 0) {
            out_.push_back('\n');
        } else {
            // One reservation covers the indentation, the line and its line feed.
            char* p = out_.prepare(m + length + 1);
            write_spaces(p, m);
            copy_bytes(p + m, text.data() + start, length);
            p[m + length] = '\n';
            out_.commit(m + length + 1);
        }
        if (end >= body_end) break;
        start = end + 1;
    }
    // The last line's own line feed already stands for one trailing line feed, so trailing - 1
    // more are appended; with "|+" and a text of only "\n", the loop's empty line is that one.
    if (trailing >= 2) out_.append(trailing - 1, '\n');
    return true;
}

void Emitter::emit_flow_value(const YamlValue& value, bool in_flow) {
    switch (value.kind()) {
        case ValueKind::Null: write_null(); return;
        case ValueKind::Bool: out_.append(value.as_bool() ? "true" : "false"); return;
        case ValueKind::Int: append_integer(out_, value.as_int()); return;
        case ValueKind::BigInt: out_.append(value.as_big_int().view()); return;
        case ValueKind::Float: append_float(out_, value.as_float()); return;
        case ValueKind::String: emit_string_scalar(value.as_string().view(), in_flow); return;
        case ValueKind::Timestamp: {
            // The timestamp is formatted into a temporary string, then takes the same path as a
            // string.
            std::string text = format_timestamp(value.as_timestamp());
            emit_string_scalar(text, in_flow);
            return;
        }
        case ValueKind::Sequence: {
            const auto& items = value.items();
            if (items.empty()) {
                out_.append("[]");
                return;
            }
            // Worked out before the "[" is written: the current line's leading spaces plus one
            // step, where wrapped elements will start.
            std::uint32_t continuation = line_indentation() + step();
            out_.push_back('[');
            with_stack_guard([&] {
                for (std::size_t i = 0; i < items.size(); ++i) {
                    if (i > 0) emit_flow_separator(continuation);
                    emit_flow_value(items[i], true);
                }
            });
            out_.push_back(']');
            return;
        }
        case ValueKind::Mapping: {
            const auto& pairs = value.pairs();
            if (pairs.empty()) {
                out_.append("{}");
                return;
            }
            std::uint32_t continuation = line_indentation() + step();
            out_.push_back('{');
            auto pair_out = [&](const MappingPair& pair, bool first) {
                if (!first) emit_flow_separator(continuation);
                // A key stays on one line: readers refuse multi-line
                // implicit keys in flow mappings too, and long ones.
                std::size_t key_start = out_.size();
                emit_key(pair.key, true);
                // In flow form the long key becomes "? key : value", the space keeping the key
                // apart from ":".
                if (is_long_key(key_start)) {
                    out_.insert(key_start, "? ");
                    out_.push_back(' ');
                }
                out_.append(": ");
                emit_flow_value(pair.value, true);
            };
            with_stack_guard([&] {
                if (options_.sort_keys && pairs.size() >= 2) {
                    auto order = ordered_mapping_entries(pairs, true);
                    for (std::size_t i = 0; i < order.size(); ++i) pair_out(*order[i], i == 0);
                } else {
                    for (std::size_t i = 0; i < pairs.size(); ++i) pair_out(pairs[i], i == 0);
                }
            });
            out_.push_back('}');
            return;
        }
        case ValueKind::Tagged:
            if (!write_tag(value.tagged())) return;
            out_.push_back(' ');
            // The tag and a space come first; a tagged value nested inside another is refused by
            // write_tag before anything else is written for it.
            with_stack_guard([&] { emit_flow_value(*value.tagged().value, in_flow); });
            return;
    }
}

void Emitter::emit_flow_separator(std::uint32_t continuation) {
    out_.push_back(',');
    // The line breaks only once its length, counted after the comma, has reached the width; a
    // width of 0 or being inside a key keeps everything on one line. Example: width 10 and "[aaaa,
    // bbbb," (11 bytes) puts the next element on a new line.
    if (options_.width != 0 && !in_key_ && line_length() >= options_.width) {
        out_.push_back('\n');
        spaces(continuation);
    } else {
        out_.push_back(' ');
    }
}

void Emitter::emit_string_scalar(std::string_view text, bool in_flow) {
    write_string_scalar(text, in_flow, text.empty() || plain_scalar_needs_quotes(options_.resolver_mode, text));
}

void Emitter::write_string_scalar(std::string_view text, bool in_flow, bool needs_quotes) {
    // An empty string would read as null when plain, so it is always written as '' or "".
    if (text.empty()) {
        out_.append(options_.prefer_double_quotes ? "\"\"" : "''");
        return;
    }
    bool pyyaml = options_.resolver_mode == ResolverMode::PyYamlCompat;
    // Quoting is also chosen when the text would run past the width and has a fold point, since
    // only quoted scalars are folded here. Example: width 20, line at 15, "hello world" (11 bytes)
    // ends past 20 and is quoted.
    if (needs_quotes || (in_flow && has_flow_indicator(text, pyyaml)) ||
        (options_.width != 0 && !in_key_ && line_length() + text.size() > options_.width && has_fold_point(text))) {
        emit_quoted_scalar(text);
        return;
    }
    out_.append(text);
}

void Emitter::emit_quoted_scalar(std::string_view text) {
    bool pyyaml = options_.resolver_mode == ResolverMode::PyYamlCompat;
    bool unicode_breaks = pyyaml && has_unicode_line_breaks(text);
    // Double quotes come from the option, from PyYAML line breaks, or from characters that single
    // quotes cannot carry.
    bool double_quoted = options_.prefer_double_quotes || unicode_breaks || needs_double_quotes(text);
    // Keys and a width of 0 get the quoted text on one line.
    if (options_.width == 0 || in_key_) {
        if (!double_quoted) {
            write_single_quoted(text, out_);
        } else {
            out_.push_back('"');
            append_escaped_double_quoted(out_, text, unicode_breaks);
            out_.push_back('"');
        }
        return;
    }
    emit_folded_quoted(text, double_quoted);
}

void Emitter::emit_folded_quoted(std::string_view text, bool double_quoted) {
    // Continuation lines start at the column of the opening quote, and always at least one column
    // in.
    std::size_t continuation = line_length();
    if (continuation < 1) continuation = 1;
    // The text is escaped first, so fold points and widths are measured on what is actually
    // written; a fold at a single space between non-spaces reads back as that space.
    std::string escaped;
    escaped.reserve(text.size() + 8);
    if (double_quoted) {
        bool unicode_breaks = options_.resolver_mode == ResolverMode::PyYamlCompat && has_unicode_line_breaks(text);
        append_escaped_double_quoted(escaped, text, unicode_breaks);
    } else {
        append_single_quoted_body(escaped, text);
    }
    const char quote = double_quoted ? '"' : '\'';
    out_.push_back(quote);
    std::size_t column = line_length();
    const std::size_t width = options_.width;
    std::size_t piece_start = 0;
    bool first = true;
    auto write_piece = [&](std::size_t end) {
        std::size_t length = end - piece_start;
        if (!first) {
            // A piece that would pass the width after a space goes to a new line instead; a piece
            // longer than the width is still written whole, and the first piece always stays on
            // the quote's line.
            if (column + 1 + length > width) {
                out_.push_back('\n');
                spaces(continuation);
                column = continuation;
            } else {
                out_.push_back(' ');
                column += 1;
            }
        }
        out_.append(escaped.data() + piece_start, length);
        column += length;
        first = false;
    };
    for (std::size_t i = 1; i + 1 < escaped.size(); ++i) {
        if (is_fold_point(escaped, i)) {
            write_piece(i);
            piece_start = i + 1;
        }
    }
    write_piece(escaped.size());
    out_.push_back(quote);
}

std::expected<ByteBuffer, EmitError> write_yaml_document(const YamlValue& value, const EmitOptions& options) {
    // The two-argument form writes into the buffer that take_spare_byte_buffer supplies.
    return write_yaml_document(value, options, take_spare_byte_buffer());
}

std::expected<ByteBuffer, EmitError> write_yaml_document(const YamlValue& value, const EmitOptions& options,
                                                         ByteBuffer&& out) {
    Emitter emitter(options, std::move(out));
    with_stack_guard([&] { emitter.emit_document(value); });
    // On a refusal the partly written buffer is dropped and only the error is returned.
    if (emitter.failed()) return std::unexpected(std::move(emitter.error()));
    return std::move(emitter.out());
}

}  // namespace ostrel
