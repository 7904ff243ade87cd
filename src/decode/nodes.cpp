// Node decoding: scalars (resolved under the call's mode), aliases (deep
// copies, charged to the alias budget), and the step that wraps non-core tags
// around a value and records anchored values.

#include <cmath>
#include <string>
#include <utility>

#include "common/stack_guard.hpp"
#include "decode/decode_context.hpp"
#include "decode/merge_keys.hpp"
#include "decode/messages.hpp"
#include "resolver/bigint.hpp"
#include "resolver/timestamp.hpp"
#include "value/key_identity.hpp"

namespace ostrel {

namespace msg = decode_messages;

bool DecodeContext::fail(std::string message, Span span, LoadErrorKind kind) {
    error = LoadError{std::move(message), span, kind};
    return false;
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

namespace {

// Builds the value of a resolved scalar into `out`. The value keeps the
// event's text when it is a string (or a big integer written in decimal).
void build_scalar(DecodeContext& ctx, const Text& event_text, ScalarStyle style, const std::string* tag, Span span,
                  YamlValue& out) {
    // Quoted and block scalars without a tag are strings in every mode.
    if (!tag && style != ScalarStyle::Plain) {
        out.set<ValueKind::String>(StringValue{ctx.scalar_text(event_text)});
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
            out.set<ValueKind::String>(StringValue{ctx.scalar_text(event_text)});
            return;
        case ResolvedKind::Null: out.set<ValueKind::Null>(); return;
        case ResolvedKind::Bool: out.set<ValueKind::Bool>(r.boolean); return;
        case ResolvedKind::Int: out.set<ValueKind::Int>(r.integer); return;
        case ResolvedKind::Float:
            // A NaN carries the number of its node: every copy of it is one
            // object in Python, so one key (value/key_identity.hpp).
            out.set<ValueKind::Float>(std::isnan(r.floating) ? numbered_nan(++ctx.nan_nodes, r.floating)
                                                              : r.floating);
            return;
        case ResolvedKind::BigInt: {
            std::optional<Text> decimal = normalize_bigint_text(text);
            out.set<ValueKind::BigInt>(
                BigIntValue{decimal ? Text::borrow(ctx.arena->copy(decimal->view())) : ctx.scalar_text(event_text)});
            return;
        }
        case ResolvedKind::Merge:
            if (!ctx.merge_seen) ctx.first_merge_span = span;
            if (!ctx.stream_merge_span) ctx.stream_merge_span = span;
            ctx.merge_seen = true;
            ctx.merge_markers++;
            out = make_merge_key(ctx.arena);
            return;
    }
}

std::string yaml11_warning(std::string_view text, std::string_view as11, std::string_view as12, Span span) {
    std::string line = std::to_string(span.line + 1);
    std::string column = std::to_string(span.column + 1);
    return fill_message(msg::kYaml11Warning, {text, as11, as12, line, column});
}

}  // namespace

void DecodeContext::resolve_scalar_event(const YamlEvent& ev, const std::string* tag, YamlValue& out) {
    if (yaml11_warn) {
        std::optional<std::string_view> tag_view;
        if (tag) tag_view = std::string_view(*tag);
        std::string_view text = ev.text.view();
        if (auto names = compare_yaml11_resolution(mode, text, ev.style, tag_view))
            warnings.push_back(yaml11_warning(text, names->first, names->second, ev.span));
    }
    build_scalar(*this, ev.text, ev.style, tag, ev.span, out);
}

bool DecodeContext::alias(YamlEvent& ev, YamlValue& out) {
    auto found = anchors.find(ev.text.view());
    if (found == anchors.end()) return fail(GrammarFault::UnknownAlias, ev.span, ev.text.view());
    if (!charge_alias_nodes(*this, found->second.node_count, ev.span)) return false;
    if (found->second.held_merge_keys) merge_markers++;
    // A deep copy: an alias is neither tagged nor anchored.
    out = copy_value(found->second.value, arena);
    return true;
}

void DecodeContext::property_node(const Props& props, const YamlEvent& at, YamlValue& out) {
    if (props.tag) {
        // An empty scalar that carries the tag ("key: !foo", "key: !!null").
        build_scalar(*this, Text(), ScalarStyle::Plain, &props.tag_value, at.span, out);
        if (out.is(ValueKind::BigInt)) out.set<ValueKind::String>();
        return;
    }
    out.set<ValueKind::Null>();  // an anchored empty node is null
}

bool DecodeContext::finish(const Props& props, YamlValue& out) {
    // The collection completed last is this node's own, if it is one.
    const bool held_merge_keys = out.is(ValueKind::Sequence) || out.is(ValueKind::Mapping)
                                     ? merge_markers != markers_before_last_collection
                                     : is_merge_key(out);
    if (props.tag && is_non_core_tag(props.tag_value)) {
        YamlValue inner = std::move(out);
        out = YamlValue::tagged(*arena, Text::borrow(arena->copy(props.tag_value)), std::move(inner));
    }
    if (props.anchor) {
        // The stored copy costs as much as an alias would: nested anchors
        // around a large value must not multiply memory outside the budget.
        std::uint32_t nodes = count_value_nodes(out);
        if (!charge_alias_nodes(*this, nodes, props.anchor->span)) return false;
        anchors.insert_or_assign(props.anchor->text.view(),
                                 AnchoredValue{copy_value(out, arena), nodes, held_merge_keys});
    }
    return true;
}

}  // namespace ostrel
