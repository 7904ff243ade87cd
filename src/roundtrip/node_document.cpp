#include "roundtrip/node_document.hpp"

#include <unordered_set>
#include <utility>
#include <vector>

#include "nodes/tree_walk.hpp"
#include "roundtrip/roundtrip_writer.hpp"

namespace ostrel {

namespace {

// The aliases below `root` that stand for no node below it.
std::vector<const YamlNode*> aliases_bound_outside(const YamlNode& root, AnchorTable& anchors) {
    std::vector<const YamlNode*> aliases;
    std::unordered_set<const YamlNode*> inside;
    for_each_node(root, [&](const YamlNode& node) {
        if (node.is(NodeType::Alias)) aliases.push_back(&node);
    });
    if (aliases.empty()) return aliases;
    for_each_node(root, [&](const YamlNode& node) { inside.insert(&node); });
    std::vector<const YamlNode*> outside;
    for (const YamlNode* alias : aliases) {
        const YamlNode* definition = anchors.definition(*alias);
        if (!definition || !inside.contains(definition)) outside.push_back(alias);
    }
    return outside;
}

// A copy of `root` in which each alias of `replace` is a copy of what it
// stands for; the limit that stopped one of those copies otherwise.
std::expected<YamlNode, ExpansionLimit> copy_with_aliases_replaced(const YamlNode& root,
                                                                   const std::vector<const YamlNode*>& replace,
                                                                   const AliasBindings& bindings) {
    const std::unordered_set<const YamlNode*> targets(replace.begin(), replace.end());
    YamlNode copy = copy_yaml_node(root);
    // One budget for every copy: the document's nodes once, and the limit
    // beyond them.
    ExpansionLimits limits = copy_limits(bindings);
    // The copy has the shape of the original: walk both side by side.
    std::vector<std::pair<const YamlNode*, YamlNode*>> work{{&root, &copy}};
    while (!work.empty()) {
        auto [original, twin] = work.back();
        work.pop_back();
        if (targets.contains(original)) {
            const YamlNode* definition = bindings.definition(*original);
            auto replaced = definition ? copy_for_detach(*definition, bindings, limits)
                                       : copy_for_detach(*original, bindings, limits);
            if (!replaced) return std::unexpected(replaced.error());
            *twin = std::move(*replaced);
            continue;
        }
        if (original->is(NodeType::Sequence)) {
            for (std::size_t i = 0; i < original->items().size(); ++i) {
                work.emplace_back(&original->items()[i], &twin->items()[i]);
            }
        } else if (original->is(NodeType::Mapping)) {
            for (std::size_t i = 0; i < original->pairs().size(); ++i) {
                work.emplace_back(&original->pairs()[i].key, &twin->pairs()[i].key);
                work.emplace_back(&original->pairs()[i].value, &twin->pairs()[i].value);
            }
        }
    }
    return copy;
}

}  // namespace

std::expected<ByteBuffer, ExpansionLimit> render_node_document(const YamlNode& node, AnchorTable& anchors,
                                                               NullStyle null_style) {
    RoundTripWriter writer;
    writer.null_style = null_style;
    writer.output.reserve(256);
    if (writes_leading_bom(node)) writer.output.append("\xEF\xBB\xBF");
    const std::vector<const YamlNode*> outside = aliases_bound_outside(node, anchors);
    if (outside.empty()) {
        emit_document(writer, node);
    } else {
        const auto copy = copy_with_aliases_replaced(node, outside, anchors.bindings());
        if (!copy) return std::unexpected(copy.error());
        emit_document(writer, *copy);
    }
    return std::move(writer.output);
}

}  // namespace ostrel
