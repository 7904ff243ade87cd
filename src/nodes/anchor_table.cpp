#include "nodes/anchor_table.hpp"

#include <utility>
#include <vector>

#include "common/stack_guard.hpp"

namespace ostrel {

void collect_anchored_nodes(const YamlNode& root, AnchorDefinitions& definitions) {
    // Visit order: a node, then its items, or each pair's key and value.
    // The work list takes children in reverse so they come off in order.
    std::vector<const YamlNode*> work{&root};
    while (!work.empty()) {
        const YamlNode* node = work.back();
        work.pop_back();
        if (node->anchor) definitions.try_emplace(std::string_view(*node->anchor), node);
        if (node->is(NodeType::Sequence)) {
            const auto& items = node->items();
            for (auto it = items.rbegin(); it != items.rend(); ++it) work.push_back(&*it);
        } else if (node->is(NodeType::Mapping)) {
            const auto& pairs = node->pairs();
            for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
                work.push_back(&it->value);
                work.push_back(&it->key);
            }
        }
    }
}

YamlNode alias_placeholder(const YamlNode& node) {
    YamlNode placeholder;
    placeholder.span = node.span;
    placeholder.end_offset = node.span.offset;
    placeholder.end_line = node.span.line;
    placeholder.end_column = node.span.column;
    return placeholder;
}

namespace {

YamlNode copy_leaf(const YamlNode& node) {
    YamlNode copy = copy_yaml_node(node);
    return copy;
}

// The shell of a collection copy: its span and tag, nothing else.
YamlNode collection_shell(const YamlNode& node, NodeKind kind) {
    YamlNode copy(std::move(kind));
    copy.span = node.span;
    copy.end_offset = node.span.offset;
    copy.end_line = node.span.line;
    copy.end_column = node.span.column;
    copy.tag = node.tag;
    return copy;
}

}  // namespace

YamlNode copy_with_alias_expansion(const YamlNode& node, const AnchorDefinitions& definitions, std::uint32_t depth,
                                   std::uint32_t& budget) {
    return with_stack_guard([&]() -> YamlNode {
        if (depth > kMaxAliasHops || budget == 0) return alias_placeholder(node);
        --budget;
        switch (node.type()) {
            case NodeType::Scalar:
            case NodeType::Null: return copy_leaf(node);
            case NodeType::Sequence: {
                SequenceContent content;
                content.items.reserve(node.items().size());
                for (const YamlNode& item : node.items()) {
                    content.items.push_back(copy_with_alias_expansion(item, definitions, depth, budget));
                }
                return collection_shell(node, std::move(content));
            }
            case NodeType::Mapping: {
                MappingContent content;
                content.pairs.reserve(node.pairs().size());
                for (const NodePair& pair : node.pairs()) {
                    YamlNode key = copy_with_alias_expansion(pair.key, definitions, depth, budget);
                    YamlNode value = copy_with_alias_expansion(pair.value, definitions, depth, budget);
                    content.pairs.push_back(NodePair{std::move(key), std::move(value)});
                }
                return collection_shell(node, std::move(content));
            }
            case NodeType::Alias: {
                auto found = definitions.find(node.alias_name().view());
                if (found == definitions.end()) return alias_placeholder(node);
                return copy_with_alias_expansion(*found->second, definitions, depth + 1, budget);
            }
        }
        return alias_placeholder(node);
    });
}

AnchorTable build_anchor_table(std::span<const YamlNode> roots) {
    AnchorDefinitions definitions;
    for (const YamlNode& root : roots) collect_anchored_nodes(root, definitions);
    AnchorTable table;
    table.reserve(definitions.size());
    std::uint32_t budget = kAnchorCopyBudget;
    for (const auto& [name, node] : definitions) {
        table.emplace(std::string(name), copy_with_alias_expansion(*node, definitions, 0, budget));
    }
    return table;
}

}  // namespace ostrel
