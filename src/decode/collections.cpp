// Mappings and sequences: block and flow collections, indentless sequences,
// the single-pair mappings of flow sequences ("[a: 1]"), and the key
// policies (complex keys, block collections as implicit keys, duplicates).

#include <string>
#include <utility>

#include "common/stack_guard.hpp"
#include "decode/decode_context.hpp"
#include "decode/merge_keys.hpp"
#include "decode/messages.hpp"
#include "value/key_identity.hpp"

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
    out.set<ValueKind::Mapping>(MappingValue{std::move(pairs)});
    return true;
}

}  // namespace

bool check_duplicate_key(DecodeContext& ctx, SeededSet<std::string>& seen, const YamlValue& key, Span key_span) {
    if (is_merge_key(key)) return true;  // any number of "<<" may stand in one mapping
    if (!ctx.dup_error && !ctx.dup_warn) return true;
    if (seen.insert(key_fingerprint(key)).second) return true;
    std::string display = key_display_text(key);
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
    out.set<ValueKind::Mapping>(MappingValue{std::move(pairs)});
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
    out.set<ValueKind::Sequence>(SequenceValue{std::move(items)});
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
        out.set<ValueKind::Null>();  // "- " with nothing after it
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
    out.set<ValueKind::Sequence>(SequenceValue{std::move(items)});
    return true;
}

}  // namespace ostrel
