/*
 * Turns validation-copy nodes into YamlValues in two readings. Without a KeyReading, the result is
 * the value the schema judges: scalars resolve through resolve_scalar for the mode, and anything
 * resolving to no other kind stays a string. With a KeyReading, which only canonical_node_key
 * uses, plain untagged strings may become timestamps and NaNs are numbered by their loaded node.
 * The result then goes to merge_key_identity. node_as recurses under a stack guard and passes the
 * same reading to every item, key and value.
 */
#include "schema/instance_values.hpp"

#include <cmath>
#include <optional>
#include <string_view>

#include "common/stack_guard.hpp"
#include "resolver/bigint.hpp"
#include "resolver/resolver.hpp"
#include "resolver/timestamp.hpp"
#include "value/key_identity.hpp"

namespace ostrel {

namespace {

// How a key reads where it differs from the value the schema judges.
struct KeyReading {
    bool timestamps;  // untagged plain dates and times are timestamps
    // Shared by every key of one validation, so one loaded node always gets one number.
    NanNodeNumbers& nans;
};

// A collection or Null node yields Null here, so scalar_value on a collection is Null.
YamlValue scalar_as(const InstanceNode& node, ResolverMode mode, KeyReading* key) {
    if (!node.is(InstanceKind::Scalar)) return YamlValue::null();
    std::optional<std::string_view> tag;
    if (node.tag) tag = *node.tag;
    const ResolvedScalar r = resolve_scalar(mode, node.text, node.style, tag);
    switch (r.kind) {
        case ResolvedKind::Null: return YamlValue::null();
        case ResolvedKind::Bool: return YamlValue::boolean(r.boolean);
        case ResolvedKind::Int: return YamlValue::integer(r.integer);
        case ResolvedKind::Float:
            // NaNs copied from one loaded node get one number and so merge as one key. A NaN
            // without an origin, or read outside a key, stays a plain float.
            if (key && node.origin && std::isnan(r.floating))
                return YamlValue::floating(numbered_nan(key->nans.of(node.origin), r.floating));
            return YamlValue::floating(r.floating);
        case ResolvedKind::BigInt: {
            // Literals written with a base become decimal; decimal ones stay
            // as written.
            std::optional<Text> decimal = normalize_bigint_text(node.text);
            return YamlValue::big_int(decimal ? std::move(*decimal) : Text::borrow(node.text));
        }
        // A merge key reads as the plain string "<<".
        case ResolvedKind::Merge: return YamlValue::string(Text::borrow("<<"));
        case ResolvedKind::String: break;
    }
    // Only keys read in the timestamp mode are affected, and only untagged plain scalars. A plain
    // 2001-01-01 may become a timestamp while a quoted one stays a string key.
    if (key && key->timestamps && !tag && node.style == ScalarStyle::Plain) {
        if (auto timestamp = parse_timestamp(node.text)) return YamlValue::timestamp(*timestamp);
    }
    return YamlValue::string(Text::borrow(node.text));
}

YamlValue node_as(const InstanceNode& node, ResolverMode mode, KeyReading* key) {
    return with_stack_guard([&]() -> YamlValue {
        switch (node.kind) {
            case InstanceKind::Scalar: return scalar_as(node, mode, key);
            case InstanceKind::Sequence: {
                ItemList items;
                items.reserve(node.children.size());
                for (const InstanceNode& item : node.children) items.push_back(node_as(item, mode, key));
                return YamlValue::sequence(std::move(items));
            }
            case InstanceKind::Mapping: {
                PairList pairs;
                pairs.reserve(node.pair_count());
                for (std::size_t i = 0; i < node.pair_count(); ++i)
                    pairs.push_back(MappingPair{node_as(node.key(i), mode, key), node_as(node.value(i), mode, key)});
                return YamlValue::mapping(std::move(pairs));
            }
            case InstanceKind::Null: break;
        }
        return YamlValue::null();
    });
}

}  // namespace

YamlValue scalar_value(const InstanceNode& node, ResolverMode mode) { return scalar_as(node, mode, nullptr); }

YamlValue node_to_yaml_value(const InstanceNode& node, ResolverMode mode) { return node_as(node, mode, nullptr); }

// Numbers start at 1 in order of first request: the first origin gets 1, the next 2, and a
// repeated origin keeps its number. The size()+1 is computed before any insertion.
std::uint64_t NanNodeNumbers::of(const YamlNode* origin) {
    return numbers_.try_emplace(origin, numbers_.size() + 1).first->second;
}

// Every key of the node, nested ones included, is read with the same nans numbering.
std::optional<std::string> canonical_node_key(const InstanceNode& node, ResolverMode mode, NanNodeNumbers& nans) {
    // The PyYAML-compatible mode is the one whose loads read dates and times
    // on every road.
    KeyReading key{mode == ResolverMode::PyYamlCompat, nans};
    return merge_key_identity(node_as(node, mode, &key));
}

}  // namespace ostrel
