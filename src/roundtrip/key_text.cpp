/*
 * Builds two texts for a mapping key. One is a canonical text that two keys share only when they
 * resolve to the same value under the resolver mode; the other is a readable label. Scalar and
 * empty keys are resolved with their tag, then written as a kind prefix plus the value. Sequences
 * and mappings recurse item by item inside with_stack_guard, and aliases are written by name.
 * is_merge_key_text resolves a key the same way and checks for the string "<<". Every call builds
 * its own local string, so nothing is shared between calls.
 */
#include "roundtrip/key_text.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "common/stack_guard.hpp"
#include "nodes/scalar_key.hpp"
#include "resolver/bigint.hpp"

namespace ostrel {

namespace {

// An absent tag is passed on as nullopt, not as an empty view.
std::optional<std::string_view> tag_of(const YamlNode& node) {
    if (node.tag) return std::string_view(*node.tag);
    return std::nullopt;
}

template <class Integer>
void append_number(std::string& out, Integer value) {
    // For 64-bit integers, 24 bytes always fit the decimal form (at most 20 characters with sign),
    // so result.ptr marks its end.
    char buf[24];
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, result.ptr);
}

// A text framed by its length, so that no text can imitate a separator.
void append_framed(std::string& out, std::string_view text) {
    // For example, "ab" becomes "2:ab", so a later ',' or ']' inside the text cannot be mistaken
    // for the end of the key.
    append_number(out, text.size());
    out.push_back(':');
    out.append(text);
}

// A Scalar, or an empty key: under a tag that reads the empty text as a
// string it is that string, as converting it gives.
void append_scalar_key(std::string& out, const YamlNode& key, const ScalarKey& scalar, ResolverMode mode) {
    const ScalarValue value = resolve_scalar_owned(mode, scalar.text, scalar.style, tag_of(key));
    switch (value.kind) {
        case ScalarKind::Null: out.append("null"); return;
        // Booleans share the "n:" prefix with integers, so true gives "n:1", the same text as the
        // integer 1.
        case ScalarKind::Bool: out.append(value.boolean ? "n:1" : "n:0"); return;
        case ScalarKind::Int:
            out.append("n:");
            append_number(out, value.integer);
            return;
        case ScalarKind::BigInt:
            out.append("n:");
            out.append(canonical_bigint_decimal(value.text.view()));
            return;
        case ScalarKind::Float: {
            const double v = value.floating;
            // 2**63 itself does not convert: the bounds are exact powers of two.
            if (std::isfinite(v) && std::trunc(v) == v && v >= -9223372036854775808.0 && v < 9223372036854775808.0) {
                out.append("n:");
                append_number(out, static_cast<std::int64_t>(v));
            } else {
                out.append("f:");
                // Keys are compared by their raw bits, so 0.0 cannot reach this branch, and NaNs
                // with different payloads stay different keys.
                append_number(out, std::bit_cast<std::uint64_t>(v));
            }
            return;
        }
        case ScalarKind::String:
            out.append("s:");
            append_framed(out, value.text.view());
            return;
    }
}

void append_key_text(std::string& out, const YamlNode& key, ResolverMode mode) {
    switch (key.type()) {
        case NodeType::Scalar:
        // An empty (Null) key goes through its scalar form, so a tag can still make it a string.
        case NodeType::Null: append_scalar_key(out, key, *scalar_key(key), mode); return;
        case NodeType::Alias:
            out.append("alias:");
            append_framed(out, key.alias_name().view());
            return;
        case NodeType::Sequence:
            // Each level of nesting recurses, and the guard wraps that recursion.
            with_stack_guard([&] {
                out.append("seq:[");
                bool first = true;
                for (const YamlNode& item : key.items()) {
                    if (!first) out.push_back(',');
                    first = false;
                    append_key_text(out, item, mode);
                }
                out.push_back(']');
            });
            return;
        case NodeType::Mapping:
            with_stack_guard([&] {
                out.append("map:{");
                bool first = true;
                for (const NodePair& pair : key.pairs()) {
                    if (!first) out.push_back(',');
                    first = false;
                    append_key_text(out, pair.key, mode);
                    // Every scalar text starts with a fixed prefix and strings are length-framed,
                    // so '=' and ',' here cannot be confused with key content.
                    out.push_back('=');
                    append_key_text(out, pair.value, mode);
                }
                out.push_back('}');
            });
            return;
    }
}

void append_display(std::string& out, const YamlNode& key) {
    switch (key.type()) {
        // The text is shown as written, not resolved, so 1 and 1.0 display differently even though
        // they are the same canonical key.
        case NodeType::Scalar: out.append(key.scalar().text.view()); return;
        case NodeType::Null: out.append("Null"); return;
        case NodeType::Alias:
            out.append("Alias(");
            out.append(key.alias_name().view());
            out.push_back(')');
            return;
        case NodeType::Sequence:
            with_stack_guard([&] {
                out.append("Sequence([");
                bool first = true;
                for (const YamlNode& item : key.items()) {
                    if (!first) out.append(", ");
                    first = false;
                    append_display(out, item);
                }
                out.append("])");
            });
            return;
        case NodeType::Mapping:
            with_stack_guard([&] {
                out.append("Mapping({");
                bool first = true;
                for (const NodePair& pair : key.pairs()) {
                    if (!first) out.append(", ");
                    first = false;
                    append_display(out, pair.key);
                    out.append(": ");
                    append_display(out, pair.value);
                }
                out.append("})");
            });
            return;
    }
}

}  // namespace

std::string canonical_key_text(const YamlNode& key, ResolverMode mode) {
    std::string out;
    append_key_text(out, key, mode);
    return out;
}

bool is_merge_key_text(const YamlNode& key, ResolverMode mode) {
    // Only Scalar nodes can qualify, so an empty key is never a merge key. A quoted "<<" still
    // counts, because it resolves to that string too.
    if (!key.is(NodeType::Scalar)) return false;
    const ScalarContent& scalar = key.scalar();
    const ScalarValue value = resolve_scalar_owned(mode, scalar.text.view(), scalar.style, tag_of(key));
    return value.kind == ScalarKind::String && value.text.view() == "<<";
}

std::string key_display_text(const YamlNode& key) {
    std::string out;
    append_display(out, key);
    return out;
}

}  // namespace ostrel
