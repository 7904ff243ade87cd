/*
 * Builds the validation copy of a loaded document in two passes. collect_anchor_nodes walks the
 * loaded tree once in document order. It records, for each alias, the anchored node its name was
 * last completed as in the same file, and whether that definition lies under a secret.
 * expand_aliases_for_validation then copies the tree, copying the bound anchored node in each
 * alias's place. The copy draws on a shared node budget and an alias depth limit, and is marked
 * cut when either runs out. The AnchorMap must come from the same tree that is expanded.
 */
#include "schema/alias_expansion.hpp"

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "common/hash.hpp"
#include "common/stack_guard.hpp"

namespace ostrel {

namespace {

// What an anchor name refers to at this point of the walk: the anchored node, and whether it lay
// inside a secret's value when it was bound.
struct Definition {
    const YamlNode* node = nullptr;
    bool in_secret = false;
};

// State of one binding pass. The per-file name maps live only for the pass; anchors is the
// caller's map, which the pass fills.
struct BindingWalk {
    // Per file, name -> the definition completed last so far in document
    // order. A document expanded from several files keeps each file's
    // anchors to its own aliases, as each file was composed on its own.
    std::unordered_map<std::uint32_t, SeededMap<std::string_view, Definition>> files;
    AnchorMap& anchors;

    SeededMap<std::string_view, Definition>& latest(const YamlNode& node) { return files[node.span.file_id]; }
};

// Aliases are looked up as they are reached, but a node's own anchor is registered only after its
// children. Secrecy flows downward, so a definition's flag also covers an enclosing !secret.
void bind_aliases(const YamlNode& node, bool in_secret, BindingWalk& walk) {
    with_stack_guard([&] {
        const bool secret = in_secret || is_secret_node(node);
        switch (node.type()) {
            case NodeType::Alias: {
                auto& latest = walk.latest(node);
                // An alias with no earlier completed definition in its file gets no entry.
                // Expansion later turns it into a Null placeholder.
                auto found = latest.find(node.alias_name().view());
                if (found != latest.end())
                    walk.anchors.emplace(&node, AliasBinding{found->second.node, found->second.in_secret});
                break;
            }
            case NodeType::Sequence:
                for (const YamlNode& item : node.items()) bind_aliases(item, secret, walk);
                break;
            case NodeType::Mapping:
                for (const NodePair& pair : node.pairs()) {
                    bind_aliases(pair.key, secret, walk);
                    bind_aliases(pair.value, secret, walk);
                }
                break;
            default: break;
        }
        // A definition serves the aliases after its content has ended: an
        // alias inside an anchored node still names the earlier definition.
        if (node.anchor) walk.latest(node).insert_or_assign(std::string_view(*node.anchor), Definition{&node, secret});
    });
}

// budget drops by one for each node entered, alias nodes included; cut records that a limit
// replaced content.
struct Expansion {
    const AnchorMap& anchors;
    std::uint32_t budget;
    std::uint32_t max_depth;
    bool cut = false;
};

// Only aliases add depth: collection items keep their parent's depth. With max_depth 2, aliases
// nested two deep are still followed; a third nested alias is entered at depth 3 and becomes a
// placeholder.
InstanceNode expand_alias_node(const YamlNode& node, std::uint32_t depth, bool in_secret, Expansion& state) {
    return with_stack_guard([&]() -> InstanceNode {
        // Once the budget reaches zero, every further node becomes a Null placeholder that costs
        // nothing, so a cut copy can still hold many nodes.
        if (depth > state.max_depth || state.budget == 0) {
            state.cut = true;
            return InstanceNode::null_at(node.span);
        }
        --state.budget;
        const bool secret = in_secret || is_secret_node(node);
        InstanceNode copy;
        copy.span = node.span;
        copy.secret = secret;
        copy.absent = is_absent_node(node);
        copy.tag = node.tag ? &*node.tag : nullptr;
        switch (node.type()) {
            case NodeType::Scalar:
                copy.kind = InstanceKind::Scalar;
                copy.text = node.scalar().text.view();
                copy.style = node.scalar().style;
                break;
            case NodeType::Sequence:
                copy.kind = InstanceKind::Sequence;
                copy.children.reserve(node.items().size());
                for (const YamlNode& item : node.items())
                    copy.children.push_back(expand_alias_node(item, depth, secret, state));
                break;
            case NodeType::Mapping:
                copy.kind = InstanceKind::Mapping;
                copy.children.reserve(2 * node.pairs().size());
                for (const NodePair& pair : node.pairs()) {
                    copy.children.push_back(expand_alias_node(pair.key, depth, secret, state));
                    copy.children.push_back(expand_alias_node(pair.value, depth, secret, state));
                }
                break;
            case NodeType::Alias: {
                auto found = state.anchors.find(&node);
                // This alias was left unbound by the binding pass. It has already taken one unit
                // of budget, but it does not set cut.
                if (found == state.anchors.end()) return InstanceNode::null_at(node.span);
                // The copied top node stands where the alias stands; the
                // nodes inside keep the positions of the definition.
                InstanceNode target =
                    expand_alias_node(*found->second.target, depth + 1, secret || found->second.in_secret, state);
                target.span = node.span;
                return target;
            }
            // A Null node returns the copy with its default Null kind, keeping span, tag and
            // flags.
            case NodeType::Null: break;
        }
        return copy;
    });
}

}  // namespace

bool is_secret_node(const YamlNode& node) noexcept { return node.source && node.source->holds_secret(); }

void collect_anchor_nodes(const YamlNode& root, AnchorMap& anchors) {
    // anchors keeps pointers into root's tree, which stay valid only while that tree lives.
    BindingWalk walk{{}, anchors};
    bind_aliases(root, false, walk);
}

ExpandedDocument expand_aliases_for_validation(const YamlNode& root, const AnchorMap& anchors,
                                               std::uint32_t node_budget, std::uint32_t max_alias_depth) {
    Expansion state{anchors, node_budget, max_alias_depth};
    // Entered at alias depth 0 with no secret context; cut is read only after the whole copy is
    // made.
    InstanceNode copy = expand_alias_node(root, 0, false, state);
    return ExpandedDocument{std::move(copy), state.cut};
}

}  // namespace ostrel
