/*
 * Measures, without copying, how many nodes a bounded alias-expanding copy of a node would take
 * and how deeply its aliases nest. ExpansionMeter recurses through the stack guard, summing child
 * counts into the parent and keeping the deepest alias chain. Extents of anchored nodes are
 * remembered by address, so a definition reached through many aliases is walked once per meter.
 */
#include "nodes/alias_expansion.hpp"

#include <algorithm>
#include <unordered_map>

namespace ostrel {

namespace {

// What a node expands to: nodes copied, and aliases followed inside one
// another at the deepest.
struct Extent {
    std::uint64_t nodes = 0;
    std::uint32_t hops = 0;
};

class ExpansionMeter {
public:
    // Sizes past `cap` are all alike: counting stops growing there.
    ExpansionMeter(const AliasBindings& bindings, std::uint64_t cap) : bindings_(bindings), cap_(cap) {}

    Extent measure(const YamlNode& node) {
        return with_stack_guard([&]() -> Extent {
            if (node.anchor) {
                if (auto known = anchored_.find(&node); known != anchored_.end()) return known->second;
            }
            // Every node counts itself, an alias node included, before its children or its
            // definition are added.
            Extent extent{1, 0};
            auto add = [&](const Extent& part) {
                // Saturates at cap_: with a budget of 10 the cap is 11, so a bomb of billions of
                // nodes sums to 11 and still reports Budget.
                extent.nodes = std::min(cap_, extent.nodes + part.nodes);
                extent.hops = std::max(extent.hops, part.hops);
            };
            switch (node.type()) {
                case NodeType::Scalar:
                case NodeType::Null: break;
                case NodeType::Sequence:
                    for (const YamlNode& item : node.items()) add(measure(item));
                    break;
                case NodeType::Mapping:
                    for (const NodePair& pair : node.pairs()) {
                        add(measure(pair.key));
                        add(measure(pair.value));
                    }
                    break;
                case NodeType::Alias:
                    if (const YamlNode* definition = bindings_.definition(node)) {
                        const Extent target = measure(*definition);
                        // The definition's own hop count is relative to it, so a cached extent
                        // stays valid wherever the alias stands.
                        add(Extent{target.nodes, target.hops + 1});
                    }
                    break;
            }
            if (node.anchor) anchored_.emplace(&node, extent);
            return extent;
        });
    }

private:
    const AliasBindings& bindings_;
    const std::uint64_t cap_;
    std::unordered_map<const YamlNode*, Extent> anchored_;
};

}  // namespace

std::expected<std::uint32_t, ExpansionLimit> measure_expansion(const YamlNode& node, const AliasBindings& bindings,
                                                               const ExpansionLimits& limits, std::uint32_t hops) {
    // The cap is one past the budget in 64 bits, so a size over the budget stays distinguishable
    // even when the budget is UINT32_MAX.
    const Extent extent = ExpansionMeter(bindings, std::uint64_t{limits.budget} + 1).measure(node);
    // Hops is checked before the budget and summed in 64 bits. The cast below is in range because
    // nodes cannot exceed the budget once this test passes.
    if (std::uint64_t{hops} + extent.hops > limits.max_hops) return std::unexpected(ExpansionLimit::Hops);
    if (extent.nodes > limits.budget) return std::unexpected(ExpansionLimit::Budget);
    return static_cast<std::uint32_t>(extent.nodes);
}

}  // namespace ostrel
