/*
 * Makes layout-keeping copies of nodes for detaching, through the bounded alias expansion, and
 * builds an anchor table's bindings on first use. DetachBuilder turns each node that
 * expand_aliases visits into a fresh YamlNode; carry copies its place, tag, comments and style,
 * and strip then clears what belongs to the old place.
 */
#include "nodes/anchor_table.hpp"

#include <utility>

namespace ostrel {

namespace {

// The copy claims no extent of the old text: its end collapses to where it starts.
void ends_at_span(YamlNode& copy) {
    copy.end_offset = copy.span.offset;
    copy.end_line = copy.span.line;
    copy.end_column = copy.span.column;
}

// What a layout-keeping copy does not carry over.
void strip(YamlNode& copy) {
    ends_at_span(copy);
    copy.anchor.reset();
    copy.comments.raw.reset();
    copy.source.reset();
    copy.directives.clear();
    copy.explicit_start = false;
    copy.leading_bom = false;
    copy.synthetic = false;
    copy.explicit_key = false;
}

// Layout-keeping copies of nodes, for the expansion.
struct DetachBuilder {
    using Node = YamlNode;

    Node leaf(const YamlNode& node, bool) {
        YamlNode copy;
        // Only a Scalar gets content here; a Null leaf keeps the kind a default YamlNode has.
        if (node.is(NodeType::Scalar)) copy.kind = ScalarContent{node.scalar().text, node.scalar().style};
        carry(node, copy);
        return copy;
    }

    Node collection(const YamlNode& node, bool) {
        YamlNode copy;
        if (node.is(NodeType::Sequence)) {
            SequenceContent content;
            // Reserved to the source's size; if the copy stops early, fewer entries are added.
            content.items.reserve(node.items().size());
            copy.kind = std::move(content);
        } else {
            MappingContent content;
            content.pairs.reserve(node.pairs().size());
            copy.kind = std::move(content);
        }
        carry(node, copy);
        return copy;
    }

    void add_item(Node& sequence, Node item) { sequence.items().push_back(std::move(item)); }
    void add_pair(Node& mapping, Node key, Node value) {
        mapping.pairs().push_back(NodePair{std::move(key), std::move(value)});
    }

    // carry is not used, so the alias's style is not copied; the raw source is cleared by hand
    // because strip does not run.
    Node unbound(const YamlNode& alias, bool) {
        YamlNode null;
        null.span = alias.span;
        null.tag = alias.tag;
        null.comments = alias.comments;
        null.comments.raw.reset();
        ends_at_span(null);
        return null;
    }

    // The definition's copy is already a detached YamlNode, so nothing is added; it keeps the
    // definition's comments and tag, not the alias's.
    void stands_for(Node&, const YamlNode&) {}

    static void carry(const YamlNode& from, YamlNode& to) {
        to.span = from.span;
        to.tag = from.tag;
        to.comments = from.comments;
        to.style = from.style;
        // Must follow the copy of comments, since strip drops the raw block scalar source that
        // came with them.
        strip(to);
    }
};

}  // namespace

std::expected<YamlNode, ExpansionLimit> copy_for_detach(const YamlNode& node, const AliasBindings& bindings,
                                                        ExpansionLimits& limits) {
    DetachBuilder builder;
    // Starting at one hop, with max_hops 3 the copy may follow aliases nested two deeper; a third
    // nested alias reaches hop 4 and fails.
    return expand_aliases(node, bindings, limits, builder, 1);
}

ExpansionLimits copy_limits(const AliasBindings& bindings) noexcept {
    // budget_beyond saturates, so a huge node count gives UINT32_MAX instead of wrapping.
    return ExpansionLimits{budget_beyond(bindings.node_count(), kAliasCopyBudget), kMaxAliasHops};
}

const AliasBindings& AnchorTable::bindings() {
    // The owner's slot makes the bindings outlive this table until the owner empties it; own_ dies
    // with the table.
    std::unique_ptr<const AliasBindings>& slot = kept_ ? *kept_ : own_;
    if (!slot) slot = std::make_unique<const AliasBindings>(AliasBindings::of_document(*root_));
    return *slot;
}

}  // namespace ostrel
