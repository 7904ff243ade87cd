// Node decoding: properties (anchor, tag), scalars, aliases, and the step
// that wraps non-core tags around a value and records anchored values.

#include <string>
#include <utility>

#include "common/stack_guard.hpp"
#include "decode/decode_context.hpp"
#include "decode/merge_keys.hpp"
#include "decode/messages.hpp"
#include "resolver/bigint.hpp"
#include "resolver/timestamp.hpp"

namespace ostrel {

namespace msg = decode_messages;

bool DecodeContext::fail(std::string message, Span span, LoadErrorKind kind) {
    error = LoadError{std::move(message), span, kind};
    return false;
}

Text scalar_text(DecodeContext& ctx, const Text& event_text) {
    if (event_text.owned()) return Text::borrow(ctx.arena->copy(event_text.view()));
    return Text::borrow(event_text.view());
}

bool is_non_core_tag(std::string_view tag) noexcept {
    return !(tag.starts_with("!!") || tag.starts_with(kCoreTagPrefix));
}

bool charge_alias_nodes(DecodeContext& ctx, std::uint32_t count, Span span) {
    std::uint32_t total = ctx.alias_nodes + count;
    ctx.alias_nodes = total < count ? UINT32_MAX : total;
    if (ctx.alias_nodes > kAliasNodeBudget) return ctx.fail(std::string(msg::kAliasBomb), span);
    return true;
}

bool expand_tag(DecodeContext& ctx, std::string_view tag, Span span, std::string& out) {
    out.clear();
    if (tag.empty() || tag.starts_with("!<") || tag.front() != '!') {
        out.assign(tag);
        return true;
    }
    if (tag.starts_with("!!")) {
        auto handle = ctx.tag_handles.find(std::string_view("!!"));
        out.assign(handle != ctx.tag_handles.end() ? std::string_view(handle->second) : kCoreTagPrefix);
        out.append(tag.substr(2));
        return true;
    }
    // "!name!suffix": a named handle, which must have been declared.
    std::size_t second = tag.find('!', 1);
    if (second != std::string_view::npos) {
        std::string_view name = tag.substr(0, second + 1);
        auto handle = ctx.tag_handles.find(name);
        if (handle == ctx.tag_handles.end()) return ctx.fail(fill_message(msg::kUndefinedTagHandle, {name}), span);
        out.assign(handle->second);
        out.append(tag.substr(second + 1));
        return true;
    }
    // A local tag "!suffix" (or "!" alone), redirected only by a "%TAG !".
    auto handle = ctx.tag_handles.find(std::string_view("!"));
    if (handle != ctx.tag_handles.end()) {
        out.assign(handle->second);
        out.append(tag.substr(1));
    } else {
        out.assign(tag);
    }
    return true;
}

namespace {

// Builds the value of a resolved scalar into `out`. The value keeps the
// event's text when it is a string (or a big integer written in decimal).
void build_scalar(DecodeContext& ctx, const Text& event_text, ScalarStyle style, const std::string* tag,
                  YamlValue& out) {
    // Quoted and block scalars without a tag are strings in every mode.
    if (!tag && style != ScalarStyle::Plain) {
        out.set<ValueKind::String>(StringValue{scalar_text(ctx, event_text)});
        return;
    }
    std::optional<std::string_view> tag_view;
    if (tag) tag_view = std::string_view(*tag);
    const std::string_view text = event_text.view();
    ResolvedScalar r = resolve_scalar(ctx.mode, text, style, tag_view);
    switch (r.kind) {
        case ResolvedKind::String:
            if (ctx.timestamps && !tag && style == ScalarStyle::Plain) {
                if (auto ts = parse_timestamp(text)) {
                    out.set<ValueKind::Timestamp>(*ts);
                    return;
                }
            }
            out.set<ValueKind::String>(StringValue{scalar_text(ctx, event_text)});
            return;
        case ResolvedKind::Null: out.set<ValueKind::Null>(); return;
        case ResolvedKind::Bool: out.set<ValueKind::Bool>(r.boolean); return;
        case ResolvedKind::Int: out.set<ValueKind::Int>(r.integer); return;
        case ResolvedKind::Float: out.set<ValueKind::Float>(r.floating); return;
        case ResolvedKind::BigInt: {
            std::optional<Text> decimal = normalize_bigint_text(text);
            out.set<ValueKind::BigInt>(
                BigIntValue{decimal ? Text::borrow(ctx.arena->copy(decimal->view())) : scalar_text(ctx, event_text)});
            return;
        }
        case ResolvedKind::Merge:
            ctx.merge_seen = true;
            out = make_merge_key(ctx.arena);
            return;
    }
}

std::string yaml11_warning(std::string_view text, std::string_view as11, std::string_view as12, Span span) {
    std::string line = std::to_string(span.line + 1);
    std::string column = std::to_string(span.column + 1);
    return fill_message(msg::kYaml11Warning, {text, as11, as12, line, column});
}

// The Scalar event at the cursor (stepped over), resolved with the pending
// tag (already expanded), into `out`.
void decode_scalar(DecodeContext& ctx, EventList events, const std::string* tag, YamlValue& out) {
    const YamlEvent& ev = events[ctx.cursor++];
    if (ctx.yaml11_warn) {
        std::optional<std::string_view> tag_view;
        if (tag) tag_view = std::string_view(*tag);
        std::string_view text = ev.text.view();
        if (auto names = compare_yaml11_resolution(ctx.mode, text, ev.style, tag_view))
            ctx.warnings.push_back(yaml11_warning(text, names->first, names->second, ev.span));
    }
    build_scalar(ctx, ev.text, ev.style, tag, out);
}

Span span_at(EventList events, std::uint32_t index) noexcept {
    return index < events.size() ? events[index].span : Span{};
}

}  // namespace

NodeResult decode_node(DecodeContext& ctx, EventList events, bool allow_indentless, YamlValue& out) {
    if (ctx.depth + 1 > kMaxNestingDepth) {
        ctx.fail(std::string(msg::kNestingTooDeep), span_at(events, ctx.cursor));
        return NodeResult::Failed;
    }
    if (ctx.cursor < events.size() && events[ctx.cursor].kind == EventKind::Scalar) {
        // The common case: a scalar without properties recurses no further,
        // and most of them are strings that need no resolver.
        const YamlEvent& ev = events[ctx.cursor];
        if (ctx.quick_strings) {
            if (ev.style != ScalarStyle::Plain || is_plain_string_yaml12(ev.text.view())) {
                ctx.cursor++;
                out.set<ValueKind::String>(StringValue{scalar_text(ctx, ev.text)});
                return NodeResult::Node;
            }
            if (auto number = quick_decimal_yaml12(ev.text.view())) {
                ctx.cursor++;
                out.set<ValueKind::Int>(*number);
                return NodeResult::Node;
            }
        }
        decode_scalar(ctx, events, nullptr, out);
        return NodeResult::Node;
    }
    std::uint32_t before = ctx.depth++;
    NodeResult result;
    if (before % 8 == 0) {
        result = with_stack_guard([&] { return decode_node_inner(ctx, events, allow_indentless, out); });
    } else {
        result = decode_node_inner(ctx, events, allow_indentless, out);
    }
    ctx.depth--;
    return result;
}

NodeResult decode_node_inner(DecodeContext& ctx, EventList events, bool allow_indentless, YamlValue& out) {
    const std::uint32_t count = static_cast<std::uint32_t>(events.size());
    const YamlEvent* anchor = nullptr;  // the pending anchor's event
    bool has_tag = false;
    std::string tag;  // the pending tag, expanded

    // Properties first: any number of tags (the last wins), at most one anchor.
    while (ctx.cursor < count) {
        const YamlEvent& ev = events[ctx.cursor];
        if (ev.kind == EventKind::Anchor) {
            if (anchor) {
                ctx.fail(std::string(msg::kTwoAnchors), ev.span);
                return NodeResult::Failed;
            }
            anchor = &ev;
        } else if (ev.kind == EventKind::Tag) {
            if (!expand_tag(ctx, ev.text.view(), ev.span, tag)) return NodeResult::Failed;
            has_tag = true;
        } else {
            break;
        }
        ctx.cursor++;
    }
    if (ctx.cursor >= count) return NodeResult::Empty;  // dangling properties are dropped

    YamlEvent& ev = events[ctx.cursor];
    const std::string* tag_ptr = has_tag ? &tag : nullptr;
    switch (ev.kind) {
        case EventKind::MappingStart:
            ctx.cursor++;
            if (!decode_mapping(ctx, events, ev.flow(), out)) return NodeResult::Failed;
            break;
        case EventKind::SequenceStart:
            ctx.cursor++;
            if (!decode_sequence(ctx, events, ev.flow(), out)) return NodeResult::Failed;
            break;
        case EventKind::Scalar: decode_scalar(ctx, events, tag_ptr, out); break;
        case EventKind::Alias: {
            if (anchor || has_tag) {
                ctx.fail(std::string(msg::kAliasWithProperties), ev.span);
                return NodeResult::Failed;
            }
            ctx.cursor++;
            auto found = ctx.anchors.find(ev.text.view());
            if (found == ctx.anchors.end()) {
                ctx.fail(fill_message(msg::kUnknownAlias, {ev.text.view()}), ev.span);
                return NodeResult::Failed;
            }
            if (!charge_alias_nodes(ctx, found->second.node_count, ev.span)) return NodeResult::Failed;
            // A deep copy: an alias is neither tagged nor anchored.
            out = copy_value(found->second.value, ctx.arena);
            return NodeResult::Node;
        }
        case EventKind::SequenceEntry:
            if (allow_indentless) {
                // An indentless sequence keeps its tag like any other sequence.
                if (!decode_indentless_sequence(ctx, events, out)) return NodeResult::Failed;
                break;
            }
            [[fallthrough]];
        default:
            // Nothing starts a node here; the event is left for the caller.
            if (has_tag) {
                // An empty scalar that carries the tag ("key: !foo", "key: !!null").
                build_scalar(ctx, Text(), ScalarStyle::Plain, tag_ptr, out);
                if (out.is(ValueKind::BigInt)) out.set<ValueKind::String>();
                break;
            }
            if (!anchor) return NodeResult::Empty;
            out.set<ValueKind::Null>();  // an anchored empty node is null
            break;
    }

    if (has_tag && is_non_core_tag(tag)) {
        YamlValue inner = std::move(out);
        out = YamlValue::tagged(*ctx.arena, Text::borrow(ctx.arena->copy(tag)), std::move(inner));
    }
    if (anchor) {
        // The stored copy costs as much as an alias would: nested anchors
        // around a large value must not multiply memory outside the budget.
        std::uint32_t nodes = count_value_nodes(out);
        if (!charge_alias_nodes(ctx, nodes, anchor->span)) return NodeResult::Failed;
        ctx.anchors.insert_or_assign(anchor->text.view(), AnchoredValue{copy_value(out, ctx.arena), nodes});
    }
    return NodeResult::Node;
}

}  // namespace ostrel
