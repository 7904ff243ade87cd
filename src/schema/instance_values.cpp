#include "schema/instance_values.hpp"

#include <optional>
#include <string_view>

#include "common/stack_guard.hpp"
#include "resolver/bigint.hpp"
#include "resolver/resolver.hpp"
#include "value/key_identity.hpp"

namespace ostrel {

YamlValue scalar_value(const InstanceNode& node, bool yaml11) {
    if (!node.is(InstanceKind::Scalar)) return YamlValue::null();
    std::optional<std::string_view> tag;
    if (node.tag) tag = *node.tag;
    const ResolverMode mode = yaml11 ? ResolverMode::Yaml11 : ResolverMode::Yaml12Core;
    const ResolvedScalar r = resolve_scalar(mode, node.text, node.style, tag);
    switch (r.kind) {
        case ResolvedKind::Null: return YamlValue::null();
        case ResolvedKind::Bool: return YamlValue::boolean(r.boolean);
        case ResolvedKind::Int: return YamlValue::integer(r.integer);
        case ResolvedKind::Float: return YamlValue::floating(r.floating);
        case ResolvedKind::BigInt: {
            // Literals written with a base become decimal; decimal ones stay
            // as written.
            std::optional<Text> decimal = normalize_bigint_text(node.text);
            return YamlValue::big_int(decimal ? std::move(*decimal) : Text::borrow(node.text));
        }
        case ResolvedKind::Merge: return YamlValue::string(Text::borrow("<<"));
        case ResolvedKind::String: break;
    }
    return YamlValue::string(Text::borrow(node.text));
}

YamlValue node_to_yaml_value(const InstanceNode& node, bool yaml11) {
    return with_stack_guard([&]() -> YamlValue {
        switch (node.kind) {
            case InstanceKind::Scalar: return scalar_value(node, yaml11);
            case InstanceKind::Sequence: {
                ItemList items;
                items.reserve(node.children.size());
                for (const InstanceNode& item : node.children) items.push_back(node_to_yaml_value(item, yaml11));
                return YamlValue::sequence(std::move(items));
            }
            case InstanceKind::Mapping: {
                PairList pairs;
                pairs.reserve(node.pair_count());
                for (std::size_t i = 0; i < node.pair_count(); ++i)
                    pairs.push_back(MappingPair{node_to_yaml_value(node.key(i), yaml11),
                                                node_to_yaml_value(node.value(i), yaml11)});
                return YamlValue::mapping(std::move(pairs));
            }
            case InstanceKind::Null: break;
        }
        return YamlValue::null();
    });
}

std::optional<std::string> canonical_node_key(const InstanceNode& node, bool yaml11) {
    return merge_key_identity(node_to_yaml_value(node, yaml11));
}

}  // namespace ostrel
