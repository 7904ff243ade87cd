/*
 * Finds scalars that the load's resolver mode types differently from YAML 1.2 core, and either
 * reports them as warnings or rewrites them in place. The warning walk keeps its own stack. It
 * pushes children in reverse so they pop in document order, and it drops any subtree whose source
 * holds a secret. The upgrade visits nodes through for_each_node and resolves each plain scalar
 * twice, under `mode` and under Yaml12Core, then compares the results with same_value. On a
 * mismatch it either quotes a string or replaces the text with the 1.2 spelling of the loaded
 * value.
 */
#include "roundtrip/yaml11_scalars.hpp"

#include <cmath>

#include "common/fill_message.hpp"
#include "decode/messages.hpp"
#include "nodes/tree_walk.hpp"
#include "resolver/bigint.hpp"
#include "roundtrip/scalar_style.hpp"
#include "value/scalar_text.hpp"

namespace ostrel {

namespace {

// Returns a view into the node's own tag string, so the view is only good while that string is
// unchanged. Untagged nodes give nullopt.
std::optional<std::string_view> tag_of(const YamlNode& node) {
    if (node.tag) return std::string_view(*node.tag);
    return std::nullopt;
}

// Widening before adding one keeps the largest 32-bit position from wrapping, so 4294967295 prints
// "4294967296" and 0 prints "1".
std::string one_based(std::uint32_t value) { return std::to_string(static_cast<std::uint64_t>(value) + 1); }

// Two strings count as equal whatever their text, since only the resolved type and value are
// compared. Big integers match through their canonical decimal, so two spellings of one number
// agree.
bool same_value(const ScalarValue& a, const ScalarValue& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case ScalarKind::Null:
        case ScalarKind::String: return true;
        case ScalarKind::Bool: return a.boolean == b.boolean;
        case ScalarKind::Int: return a.integer == b.integer;
        case ScalarKind::BigInt:
            return canonical_bigint_decimal(a.text.view()) == canonical_bigint_decimal(b.text.view());
        case ScalarKind::Float: return a.floating == b.floating;  // NaN never: rewritten to ".nan"
    }
    return false;
}

// The YAML 1.2 spelling of a non-string value.
std::string yaml12_text(const ScalarValue& value) {
    // Only the upgrade's non-string branch calls this, so the empty result of the String case is
    // never written.
    switch (value.kind) {
        case ScalarKind::Null: return "null";
        case ScalarKind::Bool: return value.boolean ? "true" : "false";
        case ScalarKind::Int: return std::to_string(static_cast<long long>(value.integer));
        case ScalarKind::BigInt: return canonical_bigint_decimal(value.text.view());
        case ScalarKind::Float: return format_float(value.floating);
        case ScalarKind::String: break;
    }
    return {};
}

}  // namespace

// Appends without clearing `warnings`, so several roots can share one list.
void collect_yaml11_warnings(ResolverMode mode, const YamlNode& root, std::vector<std::string>& warnings) {
    // A warning quotes the scalar's text: the walk never enters a secret.
    std::vector<const YamlNode*> work{&root};
    while (!work.empty()) {
        const YamlNode& node = *work.back();
        work.pop_back();
        // Skipping here drops the whole subtree, because children are only pushed further down.
        if (node.source && node.source->holds_secret()) continue;
        if (node.is(NodeType::Sequence)) {
            const auto& items = node.items();
            // Reverse order makes the stack pop items first to last, keeping warnings in document
            // order.
            for (auto it = items.rbegin(); it != items.rend(); ++it) work.push_back(&*it);
            continue;
        }
        if (node.is(NodeType::Mapping)) {
            const auto& pairs = node.pairs();
            for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
                // The value goes on before the key so that the key pops, and warns, first.
                work.push_back(&it->value);
                work.push_back(&it->key);
            }
            continue;
        }
        if (!node.is(NodeType::Scalar)) continue;
        const ScalarContent& scalar = node.scalar();
        const auto names = compare_yaml11_resolution(mode, scalar.text.view(), scalar.style, tag_of(node));
        // A result means the modes disagree: first is the type under `mode`, second under 1.2, in
        // the order the message fills them.
        if (!names) continue;
        warnings.push_back(fill_message(
            decode_messages::kYaml11Warning,
            {scalar.text.view(), names->first, names->second, one_based(node.span.line), one_based(node.span.column)}));
    }
}

std::vector<std::string> collect_yaml11_warnings_all(std::span<const YamlNode> roots, ResolverMode mode) {
    std::vector<std::string> warnings;
    for (const YamlNode& root : roots) collect_yaml11_warnings(mode, root, warnings);
    return warnings;
}

bool upgrade_yaml11_scalars(YamlNode& root, ResolverMode mode, bool prefer_double_quotes) {
    bool changed = false;
    for_each_node(root, [&](YamlNode& node) {
        // Quoted and block scalars keep their text and style whatever they would resolve to.
        if (!node.is(NodeType::Scalar) || node.scalar().style != ScalarStyle::Plain) return;
        ScalarContent& scalar = node.scalar();
        const std::string_view text = scalar.text.view();
        const ScalarValue loaded = resolve_scalar_owned(mode, text, ScalarStyle::Plain, tag_of(node));
        const ScalarValue core = resolve_scalar_owned(ResolverMode::Yaml12Core, text, ScalarStyle::Plain, tag_of(node));
        if (same_value(loaded, core)) return;
        if (loaded.kind == ScalarKind::String) {
            // A string under the load's rules that YAML 1.2 would read as
            // something else keeps its text, quoted. (A plain timestamp
            // reads alike under both, so that setting plays no part here.)
            const ScalarStyle style = choose_scalar_style(text, prefer_double_quotes, ResolverMode::Yaml12Core, false);
            // When the text can stay plain under 1.2 core, nothing is written and the node stays
            // unmarked.
            if (style == ScalarStyle::Plain) return;
            scalar.style = style;
        } else {
            // Only the text changes and the style stays plain. For example, a big integer spelled
            // with "_" becomes its canonical decimal.
            scalar.text = Text::own(yaml12_text(loaded));
        }
        node.comments.modified = true;
        changed = true;
    });
    return changed;
}

}  // namespace ostrel
