// Mappings and sequences: block and flow collections, indentless sequences,
// the single-pair mappings of flow sequences ("[a: 1]"), and the key
// policies (complex keys, block collections as implicit keys, duplicates).

#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "common/stack_guard.hpp"
#include "decode/decode_context.hpp"
#include "decode/merge_keys.hpp"
#include "decode/messages.hpp"
#include "encode/scalar_text.hpp"
#include "resolver/bigint.hpp"

namespace ostrel {

namespace msg = decode_messages;

namespace {

bool at(EventList events, std::uint32_t index, EventKind kind) noexcept {
    return index < events.size() && events[index].kind == kind;
}

// With reject_complex, a sequence or mapping key fails (a tagged collection
// is not a complex key).
bool check_complex_key(DecodeContext& ctx, const YamlValue& key, Span key_span) {
    if (!ctx.reject_complex) return true;
    if (key.is(ValueKind::Sequence))
        return ctx.fail(fill_message(msg::kComplexKey, {"a sequence"}), key_span, LoadErrorKind::ComplexKey);
    if (key.is(ValueKind::Mapping))
        return ctx.fail(fill_message(msg::kComplexKey, {"a mapping"}), key_span, LoadErrorKind::ComplexKey);
    return true;
}

// Decodes a node into `out`; an empty node leaves the default null there.
bool decode_or_null(DecodeContext& ctx, EventList events, bool allow_indentless, YamlValue& out) {
    return decode_node(ctx, events, allow_indentless, out) != NodeResult::Failed;
}

void append_float_fingerprint(std::string& out, double v) {
    if (std::isnan(v)) {
        out += "f:NaN";
        return;
    }
    if (std::isinf(v)) {
        out += v > 0 ? "f:inf" : "f:-inf";
        return;
    }
    if (v == std::trunc(v)) {
        // Integral floats share their text with the integer of that value,
        // also beyond 64 bits: Python's dict merges 1e20 with 10**20.
        out += "n:";
        if (v == 0) {
            out += '0';
        } else if (auto exact = integral_float_decimal(v)) {
            out += *exact;
        }
        return;
    }
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    out += "f:";
    out.append(buf, res.ptr);
}

void append_fingerprint(std::string& out, const YamlValue& key);

void append_fingerprint_level(std::string& out, const YamlValue& key) {
    switch (key.kind()) {
        case ValueKind::Null: out += "null"; return;
        case ValueKind::Bool: out += key.as_bool() ? "n:1" : "n:0"; return;
        case ValueKind::Int:
            out += "n:";
            append_integer(out, key.as_int());
            return;
        case ValueKind::BigInt:
            out += "n:";
            out += canonical_bigint_decimal(key.as_big_int().view());
            return;
        case ValueKind::Float: append_float_fingerprint(out, key.as_float()); return;
        case ValueKind::String: {
            std::string_view s = key.as_string().view();
            out += "s:";
            out += std::to_string(s.size());
            out += ':';
            out += s;
            return;
        }
        case ValueKind::Timestamp:
            out += "ts:";
            append_timestamp(out, key.as_timestamp());
            return;
        case ValueKind::Sequence: {
            out += "seq:[";
            bool first = true;
            for (const YamlValue& item : key.items()) {
                if (!first) out += ',';
                first = false;
                append_fingerprint(out, item);
            }
            out += ']';
            return;
        }
        case ValueKind::Mapping: {
            out += "map:{";
            bool first = true;
            for (const MappingPair& pair : key.pairs()) {
                if (!first) out += ',';
                first = false;
                append_fingerprint(out, pair.key);
                out += '=';
                append_fingerprint(out, pair.value);
            }
            out += '}';
            return;
        }
        case ValueKind::Tagged: {
            // Length-prefixed: a crafted tag cannot imitate the text after it.
            std::string_view tag = key.tagged().tag.view();
            out += "t:";
            out += std::to_string(tag.size());
            out += ':';
            out += tag;
            out += ':';
            append_fingerprint(out, *key.tagged().value);
            return;
        }
    }
}

void append_fingerprint(std::string& out, const YamlValue& key) {
    if (key.is(ValueKind::Sequence) || key.is(ValueKind::Mapping) || key.is(ValueKind::Tagged)) {
        with_stack_guard([&] { append_fingerprint_level(out, key); });
    } else {
        append_fingerprint_level(out, key);
    }
}

// A block mapping's implicit key may not open a block collection.
bool check_implicit_block_key(DecodeContext& ctx, EventList events) {
    for (std::uint32_t i = ctx.cursor; i < events.size(); ++i) {
        const YamlEvent& ev = events[i];
        if (ev.kind == EventKind::Anchor || ev.kind == EventKind::Tag) continue;
        bool block_start = (ev.kind == EventKind::MappingStart || ev.kind == EventKind::SequenceStart) && !ev.flow();
        if (block_start || ev.kind == EventKind::SequenceEntry)
            return ctx.fail(std::string(msg::kBlockCollectionKey), ev.span);
        return true;
    }
    return true;
}

bool finish_entry(DecodeContext& ctx, SeededSet<std::string>& seen, const MappingPair& pair, Span key_span) {
    if (!check_complex_key(ctx, pair.key, key_span)) return false;
    return !(ctx.dup_error || ctx.dup_warn) || check_duplicate_key(ctx, seen, pair.key, key_span);
}

// A single-pair mapping inside a flow sequence, from the key already decoded.
bool finish_single_pair(DecodeContext& ctx, EventList events, YamlValue&& key, Span key_span, YamlValue& out) {
    PairList pairs(1, ctx.arena);
    pairs[0].key = std::move(key);
    if (!decode_or_null(ctx, events, false, pairs[0].value)) return false;
    if (!check_complex_key(ctx, pairs[0].key, key_span)) return false;
    pairs.shrink_to_fit();
    out.set<8>(MappingValue{std::move(pairs)});
    return true;
}

}  // namespace

std::string key_fingerprint(const YamlValue& key) {
    std::string out;
    append_fingerprint(out, key);
    return out;
}

bool check_duplicate_key(DecodeContext& ctx, SeededSet<std::string>& seen, const YamlValue& key, Span key_span) {
    if (is_merge_key(key)) return true;  // any number of "<<" may stand in one mapping
    if (!ctx.dup_error && !ctx.dup_warn) return true;
    if (seen.insert(key_fingerprint(key)).second) return true;
    std::string display = key.is(ValueKind::String) ? std::string(key.as_string().view()) : debug_render(key);
    if (ctx.dup_error)
        return ctx.fail(fill_message(msg::kDuplicateKeyError, {display}), key_span, LoadErrorKind::DuplicateKey);
    std::string line = std::to_string(key_span.line + 1);
    std::string column = std::to_string(key_span.column + 1);
    ctx.warnings.push_back(fill_message(msg::kDuplicateKeyWarning, {display, line, column}));
    return true;
}

bool decode_mapping(DecodeContext& ctx, EventList events, bool flow, YamlValue& out) {
    const std::uint32_t count = static_cast<std::uint32_t>(events.size());
    // Most mappings and sequences of real documents hold a handful of
    // entries: one allocation of four skips the 1-2-4 regrowth.
    PairList pairs(ctx.arena);
    pairs.reserve(4);
    SeededSet<std::string> seen;
    while (ctx.cursor < count) {
        const YamlEvent& ev = events[ctx.cursor];
        EventKind kind = ev.kind;
        if (kind == EventKind::StreamEnd || kind == EventKind::DocumentStart || kind == EventKind::DocumentEnd) break;
        if (kind == EventKind::MappingEnd || kind == EventKind::BlockEnd) {
            ctx.cursor++;
            break;
        }
        if (kind == EventKind::FlowEntry) {
            ctx.cursor++;
            continue;
        }
        Span key_span = ev.span;
        if (kind == EventKind::Key) {
            ctx.cursor++;
            MappingPair& pair = pairs.emplace_back();
            if (!decode_or_null(ctx, events, false, pair.key)) return false;
            if (at(events, ctx.cursor, EventKind::Value)) ctx.cursor++;
            if (!decode_or_null(ctx, events, true, pair.value)) return false;
            if (!finish_entry(ctx, seen, pair, key_span)) return false;
            continue;
        }

        // An implicit key without a Key event.
        std::uint32_t first = ctx.cursor;
        if (!flow && !check_implicit_block_key(ctx, events)) return false;
        MappingPair& pair = pairs.emplace_back();
        if (!decode_or_null(ctx, events, false, pair.key)) return false;
        if (at(events, ctx.cursor, EventKind::Value)) {
            ctx.cursor++;
            if (!decode_or_null(ctx, events, true, pair.value)) return false;
        } else if (!flow && kind == EventKind::Scalar) {
            return ctx.fail(std::string(msg::kExpectedColon), key_span);
        }
        if (!finish_entry(ctx, seen, pair, key_span)) return false;
        if (ctx.cursor <= first || ctx.cursor >= count) break;
    }
    pairs.shrink_to_fit();
    out.set<8>(MappingValue{std::move(pairs)});
    return true;
}

bool decode_sequence(DecodeContext& ctx, EventList events, bool flow, YamlValue& out) {
    const std::uint32_t count = static_cast<std::uint32_t>(events.size());
    ItemList items(ctx.arena);
    items.reserve(4);
    while (ctx.cursor < count) {
        EventKind kind = events[ctx.cursor].kind;
        if (kind == EventKind::SequenceEntry || kind == EventKind::FlowEntry) {
            ctx.cursor++;
            YamlValue& item = items.emplace_back();
            NodeResult r = decode_sequence_item(ctx, events, flow, item);
            if (r == NodeResult::Failed) return false;
            if (r == NodeResult::Empty) items.pop_back();
            continue;
        }
        if (kind == EventKind::StreamEnd || kind == EventKind::DocumentStart || kind == EventKind::DocumentEnd) break;
        if (kind == EventKind::MappingEnd || kind == EventKind::SequenceEnd || kind == EventKind::BlockEnd) {
            ctx.cursor++;
            break;
        }
        // The first item of a flow sequence, or content after an anchor.
        std::uint32_t first = ctx.cursor;
        YamlValue& item = items.emplace_back();
        NodeResult r = decode_sequence_item(ctx, events, flow, item);
        if (r == NodeResult::Failed) return false;
        if (r == NodeResult::Empty) {
            items.pop_back();
            break;
        }
        if (ctx.cursor == first) break;
    }
    items.shrink_to_fit();
    out.set<7>(SequenceValue{std::move(items)});
    return true;
}

NodeResult decode_sequence_item(DecodeContext& ctx, EventList events, bool flow, YamlValue& out) {
    const std::uint32_t count = static_cast<std::uint32_t>(events.size());
    EventKind kind = ctx.cursor < count ? events[ctx.cursor].kind : EventKind::StreamEnd;
    if (flow && ctx.cursor < count && kind == EventKind::Key) {
        // "[a: 1]": a single-pair mapping.
        Span key_span = events[ctx.cursor].span;
        ctx.cursor++;
        YamlValue key;
        if (!decode_or_null(ctx, events, false, key)) return NodeResult::Failed;
        if (at(events, ctx.cursor, EventKind::Value)) ctx.cursor++;
        if (!finish_single_pair(ctx, events, std::move(key), key_span, out)) return NodeResult::Failed;
        return NodeResult::Node;
    }
    if (flow && ctx.cursor < count && kind == EventKind::Value) {
        // "[: x]": the key is null.
        Span key_span = events[ctx.cursor].span;
        ctx.cursor++;
        if (!finish_single_pair(ctx, events, YamlValue(), key_span, out)) return NodeResult::Failed;
        return NodeResult::Node;
    }
    if (!flow && ctx.cursor < count &&
        (kind == EventKind::MappingEnd || kind == EventKind::SequenceEnd || kind == EventKind::BlockEnd ||
         kind == EventKind::SequenceEntry)) {
        out.set<0>();  // "- " with nothing after it
        return NodeResult::Node;
    }
    Span key_span = ctx.cursor < count ? events[ctx.cursor].span : Span{};
    NodeResult r = decode_node(ctx, events, false, out);
    if (r != NodeResult::Node) return r;
    if (!flow || !at(events, ctx.cursor, EventKind::Value)) return NodeResult::Node;
    // "[[a]: b]": the node is the key of a single-pair mapping.
    ctx.cursor++;
    YamlValue key = std::move(out);
    if (!finish_single_pair(ctx, events, std::move(key), key_span, out)) return NodeResult::Failed;
    return NodeResult::Node;
}

bool decode_indentless_sequence(DecodeContext& ctx, EventList events, YamlValue& out) {
    const std::uint32_t count = static_cast<std::uint32_t>(events.size());
    ItemList items(ctx.arena);
    while (at(events, ctx.cursor, EventKind::SequenceEntry)) {
        ctx.cursor++;
        EventKind next = ctx.cursor < count ? events[ctx.cursor].kind : EventKind::StreamEnd;
        if (ctx.cursor < count &&
            (next == EventKind::MappingEnd || next == EventKind::SequenceEnd || next == EventKind::BlockEnd ||
             next == EventKind::Key || next == EventKind::SequenceEntry)) {
            items.emplace_back();
            continue;
        }
        YamlValue& item = items.emplace_back();
        NodeResult r = decode_node(ctx, events, false, item);
        if (r == NodeResult::Failed) return false;
        if (r == NodeResult::Empty) items.pop_back();
    }
    items.shrink_to_fit();
    out.set<7>(SequenceValue{std::move(items)});
    return true;
}

}  // namespace ostrel
