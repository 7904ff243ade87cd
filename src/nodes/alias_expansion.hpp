// The bounded alias-expanding copy: a node of a document copied with every
// alias inside it replaced by a copy of the definition it is bound to
// (nodes/alias_bindings.hpp), followed in turn.
//
// Everything that must hold aliased content as a tree of its own makes its
// copy here: a detached alias, a view written on its own, the stored values
// of a secrets file, the validation copy. They differ only in what a copied
// node becomes, which a builder supplies:
//
//   using Node = ...;                                  // what the copy is made of
//   Node leaf(const YamlNode& node, bool secret);      // a Scalar or Null node
//   Node collection(const YamlNode& node, bool secret);  // an empty Sequence or Mapping
//   void add_item(Node& sequence, Node item);
//   void add_pair(Node& mapping, Node key, Node value);
//   Node unbound(const YamlNode& alias, bool secret);  // an alias bound to nothing
//   void stands_for(Node& copy, const YamlNode& alias);  // a definition's copy put where the alias stands
//
// `secret` tells the builder that the node lies inside a secret's value:
// below a node that holds one, or inside a definition that does (an alias
// brings the secret along). Anchors are the builder's business.
//
// Aliases can make a copy exponentially larger than its text (the "billion
// laughs"), so every copy is bounded, and a bound is never passed silently:
// the copy fails as a whole and the caller changes nothing. Every node copied
// takes one unit of `limits.budget` (an alias node too, and each node again
// for every alias it is copied through); callers allow the nodes of the text
// itself plus a fixed amount beyond it (`budget_beyond`), so a document
// without aliases never runs out and a bomb ends after a bounded amount of
// work. Aliases followed inside one another are counted too: more than
// `limits.max_hops` fail the copy. Limits may be shared by several copies
// (one budget for all the values of one file).
//
// The copy recurses through the stack guard, one level per node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>

#include "common/stack_guard.hpp"
#include "nodes/alias_bindings.hpp"
#include "nodes/yaml_node.hpp"

namespace ostrel {

// What a bounded copy may still do.
struct ExpansionLimits {
    std::uint32_t budget;    // nodes it may still copy
    std::uint32_t max_hops;  // aliases it may follow inside one another
};

// Which limit stopped a copy.
enum class ExpansionLimit : std::uint8_t { Budget, Hops };

// A budget that copies the `text_nodes` of the text once and `beyond` more
// nodes, saturating.
constexpr std::uint32_t budget_beyond(std::size_t text_nodes, std::uint32_t beyond) noexcept {
    constexpr std::uint32_t most = UINT32_MAX;
    if (text_nodes >= most - beyond) return most;
    return static_cast<std::uint32_t>(text_nodes) + beyond;
}

namespace detail {

template <class Builder>
class AliasExpander {
public:
    using Node = typename Builder::Node;

    AliasExpander(const AliasBindings& bindings, ExpansionLimits& limits, Builder& builder) noexcept
        : bindings_(bindings), limits_(limits), builder_(builder) {}

    // `hops`: aliases followed to reach `node`.
    Node copy(const YamlNode& node, std::uint32_t hops, bool in_secret) {
        return with_stack_guard([&]() -> Node {
            if (stopped_) return Node{};
            if (hops > limits_.max_hops) return stop(ExpansionLimit::Hops);
            if (limits_.budget == 0) return stop(ExpansionLimit::Budget);
            --limits_.budget;
            const bool secret = in_secret || holds_secret_value(node);
            switch (node.type()) {
                case NodeType::Scalar:
                case NodeType::Null: return builder_.leaf(node, secret);
                case NodeType::Sequence: {
                    Node sequence = builder_.collection(node, secret);
                    for (const YamlNode& item : node.items()) {
                        Node copied = copy(item, hops, secret);
                        if (stopped_) break;
                        builder_.add_item(sequence, std::move(copied));
                    }
                    return sequence;
                }
                case NodeType::Mapping: {
                    Node mapping = builder_.collection(node, secret);
                    for (const NodePair& pair : node.pairs()) {
                        Node key = copy(pair.key, hops, secret);
                        Node value = copy(pair.value, hops, secret);
                        if (stopped_) break;
                        builder_.add_pair(mapping, std::move(key), std::move(value));
                    }
                    return mapping;
                }
                case NodeType::Alias: {
                    const YamlNode* definition = bindings_.definition(node);
                    if (!definition) return builder_.unbound(node, secret);
                    Node target = copy(*definition, hops + 1, secret || bindings_.definition_in_secret(node));
                    if (!stopped_) builder_.stands_for(target, node);
                    return target;
                }
            }
            return Node{};
        });
    }

    const std::optional<ExpansionLimit>& stopped() const noexcept { return stopped_; }

private:
    Node stop(ExpansionLimit limit) {
        stopped_ = limit;
        return Node{};
    }

    const AliasBindings& bindings_;
    ExpansionLimits& limits_;
    Builder& builder_;
    std::optional<ExpansionLimit> stopped_;
};

}  // namespace detail

// The nodes the copy of `node`, reached through `hops` aliases, would take
// from `limits.budget`, or the limit it would run out of; found without
// copying, in time linear in the text (what each anchored node expands to is
// measured once). For writers that expand aliases on their own (JSON has
// none), before they start.
std::expected<std::uint32_t, ExpansionLimit> measure_expansion(const YamlNode& node, const AliasBindings& bindings,
                                                               const ExpansionLimits& limits, std::uint32_t hops = 0);

// The copy of `node`, reached through `hops` aliases, inside a secret's
// value when `in_secret`; the limit that stopped it otherwise (what was
// copied is dropped).
template <class Builder>
std::expected<typename Builder::Node, ExpansionLimit> expand_aliases(const YamlNode& node,
                                                                     const AliasBindings& bindings,
                                                                     ExpansionLimits& limits, Builder& builder,
                                                                     std::uint32_t hops = 0, bool in_secret = false) {
    detail::AliasExpander<Builder> expander(bindings, limits, builder);
    typename Builder::Node copy = expander.copy(node, hops, in_secret);
    if (expander.stopped()) return std::unexpected(*expander.stopped());
    return copy;
}

}  // namespace ostrel
