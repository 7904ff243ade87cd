#include "nodes/yaml_node.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace ostrel {

namespace {

// A child list taken out of its node.
using ChildList = std::variant<std::vector<YamlNode>, std::vector<NodePair>>;

// Moves the child list of `node` (when it has children) onto `work`,
// leaving the node childless. Only the list moves, not the nodes in it.
void take_children(YamlNode& node, std::vector<ChildList>& work) {
    if (auto* seq = std::get_if<SequenceContent>(&node.kind)) {
        if (!seq->items.empty()) work.emplace_back(seq->items.take());
    } else if (auto* map = std::get_if<MappingContent>(&node.kind)) {
        if (!map->pairs.empty()) work.emplace_back(map->pairs.take());
    }
}

bool has_children(const YamlNode& node) noexcept {
    if (auto* seq = std::get_if<SequenceContent>(&node.kind)) return !seq->items.empty();
    if (auto* map = std::get_if<MappingContent>(&node.kind)) return !map->pairs.empty();
    return false;
}

// Frees the children of `node` one child list at a time: every list's
// nodes give up their own lists to the work list before it is freed, so no
// destructor below ever finds a child to recurse into.
void free_children(YamlNode& node) noexcept {
    std::vector<ChildList> work;
    try {
        take_children(node, work);
        while (!work.empty()) {
            ChildList list = std::move(work.back());
            work.pop_back();
            if (auto* items = std::get_if<std::vector<YamlNode>>(&list)) {
                for (YamlNode& item : *items) take_children(item, work);
            } else {
                for (NodePair& pair : std::get<std::vector<NodePair>>(list)) {
                    take_children(pair.key, work);
                    take_children(pair.value, work);
                }
            }
        }
    } catch (...) {
        // Out of memory while growing the work list: what remains attached is
        // freed by plain destruction, which recurses only as deep as it must.
    }
}

}  // namespace

YamlNode::~YamlNode() {
    if (has_children(*this)) free_children(*this);
}

YamlNode& YamlNode::operator=(YamlNode&& other) noexcept {
    if (this != &other) {
        // `other` may live below this node (a node replaced by its own
        // child): take it out before the old content is freed.
        YamlNode taken(std::move(other));
        std::swap(kind, taken.kind);
        std::swap(span, taken.span);
        std::swap(end_offset, taken.end_offset);
        std::swap(end_line, taken.end_line);
        std::swap(end_column, taken.end_column);
        std::swap(anchor, taken.anchor);
        std::swap(tag, taken.tag);
        std::swap(comments, taken.comments);
        std::swap(style, taken.style);
        std::swap(source, taken.source);
        std::swap(explicit_start, taken.explicit_start);
        std::swap(directives, taken.directives);
        std::swap(leading_bom, taken.leading_bom);
        std::swap(synthetic, taken.synthetic);
        std::swap(explicit_key, taken.explicit_key);
        std::swap(anchor_id, taken.anchor_id);
        // `taken` now holds the old content and frees it without recursion.
    }
    return *this;
}

void drop_yaml_node_tree(YamlNode&& root) noexcept {
    YamlNode dropped = std::move(root);
    // ~YamlNode frees the children through its work list.
}

namespace {

// Everything of a node but its children.
YamlNode copy_shallow(const YamlNode& from) {
    YamlNode to;
    switch (from.type()) {
        case NodeType::Scalar: to.kind = ScalarContent{from.scalar().text, from.scalar().style}; break;
        case NodeType::Sequence: to.kind = SequenceContent{}; break;
        case NodeType::Mapping: to.kind = MappingContent{}; break;
        case NodeType::Alias: to.kind = AliasContent{from.alias_name()}; break;
        case NodeType::Null: break;
    }
    to.span = from.span;
    to.end_offset = from.end_offset;
    to.end_line = from.end_line;
    to.end_column = from.end_column;
    to.anchor = from.anchor;
    to.tag = from.tag;
    to.comments = from.comments;
    to.style = from.style;
    to.source = from.source;
    to.explicit_start = from.explicit_start;
    to.directives = from.directives;
    to.leading_bom = from.leading_bom;
    to.synthetic = from.synthetic;
    to.explicit_key = from.explicit_key;
    // A copy is another node: the ledger that named the original's anchor
    // and aliases does not know it.
    if (to.source && to.source->marks.has_value()) to.source->marks.edit().anchor_id = 0;
    return to;
}

}  // namespace

YamlNode copy_yaml_node(const YamlNode& node) {
    YamlNode root = copy_shallow(node);
    // Pairs of (source, copy) whose children are still to be copied. A copy's
    // address is stable once its parent's child list is sized up front.
    std::vector<std::pair<const YamlNode*, YamlNode*>> work{{&node, &root}};
    while (!work.empty()) {
        auto [from, to] = work.back();
        work.pop_back();
        if (from->is(NodeType::Sequence)) {
            auto& items = to->items();
            items.reserve(from->items().size());
            for (const YamlNode& item : from->items()) items.push_back(copy_shallow(item));
            // The source may have holes, the copy has none: walked side by side.
            auto copied = items.begin();
            for (const YamlNode& item : from->items()) {
                if (item.is_collection()) work.emplace_back(&item, &*copied);
                ++copied;
            }
        } else if (from->is(NodeType::Mapping)) {
            auto& pairs = to->pairs();
            pairs.reserve(from->pairs().size());
            for (const NodePair& pair : from->pairs()) {
                pairs.push_back(NodePair{copy_shallow(pair.key), copy_shallow(pair.value)});
            }
            // The source may have holes, the copy has none: walked side by side.
            auto copied = pairs.begin();
            for (const NodePair& pair : from->pairs()) {
                if (pair.key.is_collection()) work.emplace_back(&pair.key, &copied->key);
                if (pair.value.is_collection()) work.emplace_back(&pair.value, &copied->value);
                ++copied;
            }
        }
    }
    return root;
}

}  // namespace ostrel
