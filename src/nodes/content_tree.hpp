// Content trees: a composed text's nodes with their content and positions
// only, for readers that turn them into values (annotated loads) and need
// none of the layout memory that round-trip node trees keep.
//
// A ContentNode holds what a YamlNode (yaml_node.hpp) of the same text holds
// in its kind, span, end fields, tag and anchor, and nothing else (its tag
// expanded through the document's "%TAG" handles, as the plain decoder reads
// it, where a YamlNode keeps it as written): no comments, styles of
// collections, raw block-scalar source, directives or explicit-key marks.
// One set of position rules (position_rules.hpp) places the nodes of both
// builders, so the two trees of one text agree node for node (tests compare
// them through the conversions that read both). Nodes are small and
// trivially copyable; their children and copied texts live in the tree's
// arena, and other texts are borrowed from the composed text, which must
// outlive the tree. Freeing a tree releases its arena, whatever its depth.
//
// Composing fails exactly when the composer fails (one grammar walk, one
// scanner), with a ComposeError. The tree also tells what the text used that
// its readers may need to know: anchors, aliases, merge keys, and mapping
// keys that are collections.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/arena.hpp"
#include "common/span.hpp"
#include "nodes/composer.hpp"
#include "nodes/yaml_node.hpp"

namespace ostrel {

struct ContentPair;

struct ContentNode {
    Span span;
    std::uint32_t end_offset = 0;
    std::uint32_t end_line = 0;
    std::uint32_t end_column = 0;
    std::optional<std::string_view> tag;     // through the document's "%TAG" handles
    std::optional<std::string_view> anchor;  // without "&"
    std::string_view text;                   // Scalar: its text; Alias: the anchor's name
    const void* children = nullptr;          // ContentNode[count] or ContentPair[count]
    std::uint32_t count = 0;
    NodeType kind = NodeType::Null;
    ScalarStyle style = ScalarStyle::Plain;  // Scalar only

    NodeType type() const noexcept { return kind; }
    bool is(NodeType t) const noexcept { return kind == t; }
    bool is_collection() const noexcept { return kind == NodeType::Sequence || kind == NodeType::Mapping; }
    std::span<const ContentNode> items() const noexcept;
    std::span<const ContentPair> pairs() const noexcept;
};

struct ContentPair {
    ContentNode key;
    ContentNode value;
};

inline std::span<const ContentNode> ContentNode::items() const noexcept {
    return {static_cast<const ContentNode*>(children), count};
}
inline std::span<const ContentPair> ContentNode::pairs() const noexcept {
    return {static_cast<const ContentPair*>(children), count};
}

struct ContentTree {
    std::unique_ptr<Arena> arena;  // children and copied texts
    std::vector<ContentNode> documents;
    bool anchors = false;          // an anchor or an alias was written
    bool merge_keys = false;       // a scalar "<<" or a tag naming merge was written
    bool collection_keys = false;  // a mapping key is a collection
};

// Composes `text` (file id 0).
std::expected<ContentTree, ComposeError> compose_content(std::string_view text);

}  // namespace ostrel
