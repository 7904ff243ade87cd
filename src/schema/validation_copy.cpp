/*
 * Builds the validation copy of a document by handing expand_aliases an InstanceBuilder, whose
 * members turn document nodes into InstanceNodes. Scalars and other leaves become leaf copies, and
 * sequences and mappings get children appended. An unbound alias becomes a Null. The limits given
 * to expand_aliases come from the document's own node count plus `beyond` extra nodes, and from
 * kMaxAliasHops aliases nested inside one another.
 */
#include "schema/validation_copy.hpp"

#include <utility>

#include "nodes/alias_bindings.hpp"

namespace ostrel {

namespace {

struct InstanceBuilder {
    using Node = InstanceNode;

    // A leaf that is not a scalar keeps only what shell sets, with the kind InstanceNode gives by
    // default.
    Node leaf(const YamlNode& node, bool secret) {
        InstanceNode copy = shell(node, secret);
        if (node.is(NodeType::Scalar)) {
            copy.kind = InstanceKind::Scalar;
            copy.text = node.scalar().text.view();
            copy.style = node.scalar().style;
            // The copy keeps the address of the document node here, and of its tag in shell, so it
            // is usable only while the document lives.
            copy.origin = &node;
        }
        return copy;
    }

    Node collection(const YamlNode& node, bool secret) {
        InstanceNode copy = shell(node, secret);
        if (node.is(NodeType::Sequence)) {
            copy.kind = InstanceKind::Sequence;
            copy.children.reserve(node.items().size());
        } else {
            copy.kind = InstanceKind::Mapping;
            // A mapping's children alternate key, value, key, value (see add_pair), hence twice
            // the pair count.
            copy.children.reserve(2 * node.pairs().size());
        }
        return copy;
    }

    void add_item(Node& sequence, Node item) { sequence.children.push_back(std::move(item)); }
    void add_pair(Node& mapping, Node key, Node value) {
        mapping.children.push_back(std::move(key));
        mapping.children.push_back(std::move(value));
    }

    // An alias with no definition before it becomes a Null placed at the alias's own span.
    Node unbound(const YamlNode& alias, bool) { return InstanceNode::null_at(alias.span); }

    // Only the top node of an alias's copy moves to the alias; the nodes inside it keep the
    // definition's positions.
    void stands_for(Node& copy, const YamlNode& alias) { copy.span = alias.span; }

    // Every copied node starts from this: span, secret mark, whether the node is absent, and the
    // tag, or null when the node has none.
    static InstanceNode shell(const YamlNode& node, bool secret) {
        InstanceNode copy;
        copy.span = node.span;
        copy.secret = secret;
        copy.absent = is_absent_node(node);
        copy.tag = node.tag ? &*node.tag : nullptr;
        return copy;
    }
};

}  // namespace

std::expected<InstanceNode, ExpansionLimit> expand_aliases_for_validation(const YamlNode& root,
                                                                          std::uint32_t beyond) {
    const AliasBindings bindings = AliasBindings::of_document(root);
    // Copies may reach the document's node count plus `beyond`, and aliases may nest kMaxAliasHops
    // deep; running out of either makes expand_aliases fail instead of returning a partial copy.
    ExpansionLimits limits{budget_beyond(bindings.node_count(), beyond), kMaxAliasHops};
    InstanceBuilder builder;
    return expand_aliases(root, bindings, limits, builder);
}

}  // namespace ostrel
