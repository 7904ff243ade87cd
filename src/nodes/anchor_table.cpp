#include "nodes/anchor_table.hpp"

#include <utility>
#include <vector>

#include "common/stack_guard.hpp"

namespace ostrel {

YamlNode alias_placeholder(const YamlNode& node) {
    YamlNode placeholder;
    placeholder.span = node.span;
    placeholder.end_offset = node.span.offset;
    placeholder.end_line = node.span.line;
    placeholder.end_column = node.span.column;
    return placeholder;
}

namespace {

void ends_at_span(YamlNode& copy) {
    copy.end_offset = copy.span.offset;
    copy.end_line = copy.span.line;
    copy.end_column = copy.span.column;
}

class AliasCopier {
public:
    AliasCopier(const AliasBindings& bindings, std::uint32_t& budget) : bindings_(bindings), budget_(budget) {}

    YamlNode copy(const YamlNode& node, std::uint32_t depth) {
        return with_stack_guard([&]() -> YamlNode {
            if (depth > kMaxAliasHops || budget_ == 0) return alias_placeholder(node);
            --budget_;
            switch (node.type()) {
                case NodeType::Scalar:
                case NodeType::Null: return leaf(node);
                case NodeType::Sequence: {
                    SequenceContent content;
                    content.items.reserve(node.items().size());
                    for (const YamlNode& item : node.items()) content.items.push_back(copy(item, depth));
                    return shell(node, std::move(content));
                }
                case NodeType::Mapping: {
                    MappingContent content;
                    content.pairs.reserve(node.pairs().size());
                    for (const NodePair& pair : node.pairs()) {
                        YamlNode key = copy(pair.key, depth);
                        YamlNode value = copy(pair.value, depth);
                        content.pairs.push_back(NodePair{std::move(key), std::move(value)});
                    }
                    return shell(node, std::move(content));
                }
                case NodeType::Alias: {
                    const YamlNode* definition = bindings_.definition(node);
                    if (definition) return copy(*definition, depth + 1);
                    YamlNode null = alias_placeholder(node);
                    null.tag = node.tag;
                    null.comments = node.comments;
                    null.comments.raw.reset();
                    return null;
                }
            }
            return alias_placeholder(node);
        });
    }

private:
    YamlNode leaf(const YamlNode& node) {
        YamlNode copy = copy_yaml_node(node);
        strip(copy);
        return copy;
    }

    YamlNode shell(const YamlNode& node, NodeKind kind) {
        YamlNode copy(std::move(kind));
        copy.span = node.span;
        copy.tag = node.tag;
        copy.comments = node.comments;
        copy.style = node.style;
        strip(copy);
        return copy;
    }

    // What a layout-keeping copy does not carry over.
    static void strip(YamlNode& copy) {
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

    const AliasBindings& bindings_;
    std::uint32_t& budget_;
};

}  // namespace

YamlNode copy_for_detach(const YamlNode& node, const AliasBindings& bindings, std::uint32_t depth,
                         std::uint32_t& budget) {
    return AliasCopier(bindings, budget).copy(node, depth);
}

const AliasBindings& AnchorTable::bindings() {
    std::unique_ptr<const AliasBindings>& slot = kept_ ? *kept_ : own_;
    if (!slot) slot = std::make_unique<const AliasBindings>(AliasBindings::of_document(*root_));
    return *slot;
}

}  // namespace ostrel
