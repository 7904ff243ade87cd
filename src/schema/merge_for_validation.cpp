#include "schema/merge_for_validation.hpp"

#include <string_view>
#include <utility>

#include "common/stack_guard.hpp"
#include "resolver/resolver.hpp"
#include "schema/instance_values.hpp"

namespace ostrel {

namespace {

constexpr std::string_view kPlainMergeKey = "<<";

void rewrite_mapping(InstanceNode& mapping, bool yaml11) {
    bool has_merge = false;
    for (std::size_t i = 0; i < mapping.pair_count() && !has_merge; ++i) has_merge = is_merge_key_node(mapping.key(i));
    if (!has_merge) return;

    std::vector<InstanceNode> input = std::move(mapping.children);
    std::vector<InstanceNode> output;
    output.reserve(input.size());
    SeededSet<std::string> seen;
    std::vector<std::size_t> merge_pairs;
    for (std::size_t i = 0; i + 1 < input.size(); i += 2) {
        if (is_merge_key_node(input[i])) {
            merge_pairs.push_back(i);
            continue;
        }
        seen.insert(canonical_node_key(input[i], yaml11));
        output.push_back(std::move(input[i]));
        output.push_back(std::move(input[i + 1]));
    }
    for (std::size_t at : merge_pairs) {
        std::optional<InstanceNode> rest = merge_source_into_mapping(output, seen, std::move(input[at + 1]), yaml11);
        if (!rest) continue;
        // What could not be merged stays under a plain "<<" key.
        output.push_back(InstanceNode::scalar_at(input[at].span, kPlainMergeKey, ScalarStyle::Plain));
        output.push_back(std::move(*rest));
    }
    mapping.children = std::move(output);
}

void resolve_level(InstanceNode& node, bool yaml11) {
    with_stack_guard([&] {
        if (node.is(InstanceKind::Sequence)) {
            for (InstanceNode& item : node.children) resolve_level(item, yaml11);
        } else if (node.is(InstanceKind::Mapping)) {
            for (std::size_t i = 0; i < node.pair_count(); ++i) resolve_level(node.value(i), yaml11);
            rewrite_mapping(node, yaml11);
        }
    });
}

}  // namespace

bool is_merge_key_node(const InstanceNode& key) noexcept {
    if (key.tag) return core_tag_name(*key.tag) == std::optional<std::string_view>("merge");
    return key.is(InstanceKind::Scalar) && key.style == ScalarStyle::Plain && key.text == kPlainMergeKey;
}

void resolve_merge_keys_for_validation(InstanceNode& root, bool yaml11) { resolve_level(root, yaml11); }

std::optional<InstanceNode> merge_source_into_mapping(std::vector<InstanceNode>& pairs, SeededSet<std::string>& seen,
                                                      InstanceNode&& source, bool yaml11) {
    return with_stack_guard([&]() -> std::optional<InstanceNode> {
        // A null merges nothing, written or empty: readers of the document
        // drop `<<: ~` as they drop `<<:`.
        if (source.is(InstanceKind::Scalar) && scalar_value(source, yaml11).is(ValueKind::Null)) return std::nullopt;
        switch (source.kind) {
            case InstanceKind::Null: return std::nullopt;
            case InstanceKind::Mapping:
                for (std::size_t i = 0; i < source.pair_count(); ++i) {
                    if (!seen.insert(canonical_node_key(source.key(i), yaml11)).second) continue;
                    pairs.push_back(std::move(source.key(i)));
                    pairs.push_back(std::move(source.value(i)));
                }
                return std::nullopt;
            case InstanceKind::Sequence: {
                std::vector<InstanceNode> left;
                for (InstanceNode& item : source.children) {
                    std::optional<InstanceNode> rest = merge_source_into_mapping(pairs, seen, std::move(item), yaml11);
                    if (rest) left.push_back(std::move(*rest));
                }
                if (left.empty()) return std::nullopt;
                source.children = std::move(left);
                return std::move(source);
            }
            case InstanceKind::Scalar: break;
        }
        return std::move(source);
    });
}

}  // namespace ostrel
