// The validation copy of a document: what a schema is checked against.
//
// Validation never reads the loaded node tree itself. It works on a private
// copy in which aliases are replaced by copies of what they refer to and "<<"
// merge keys are applied, so the schema sees what a reader of the document
// sees. The copy keeps only what validation reads: kind, scalar text, style
// and tag, the position findings are reported at, and whether the node holds
// a secret's value (whose numbers never appear in messages). Texts and tags
// borrow the loaded document, which must outlive the copy; a node of the copy
// is a fraction of the size of a full YamlNode, which matters for documents
// that use aliases to multiply content.
//
// Trees are freed without recursion: copies of nested aliases nest deeper
// than any text does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/events.hpp"

namespace ostrel {

struct YamlNode;

enum class InstanceKind : std::uint8_t {
    Scalar = 0,
    Sequence = 1,
    Mapping = 2,
    Null = 3,  // an empty value, or a placeholder for content not copied
};

struct InstanceNode {
    InstanceNode() noexcept = default;
    InstanceNode(InstanceNode&&) noexcept = default;
    InstanceNode& operator=(InstanceNode&& other) noexcept;
    InstanceNode(const InstanceNode&) = delete;
    InstanceNode& operator=(const InstanceNode&) = delete;
    ~InstanceNode();

    static InstanceNode null_at(Span span) noexcept {
        InstanceNode node;
        node.span = span;
        return node;
    }
    static InstanceNode scalar_at(Span span, std::string_view text, ScalarStyle style,
                                  const std::string* tag = nullptr) noexcept {
        InstanceNode node;
        node.kind = InstanceKind::Scalar;
        node.span = span;
        node.text = text;
        node.style = style;
        node.tag = tag;
        return node;
    }

    InstanceKind kind = InstanceKind::Null;
    ScalarStyle style = ScalarStyle::Plain;  // Scalar only
    // Produced by a `!secret` directive, or inside such a node's value.
    bool secret = false;
    // An absent key or value ("y:" with nothing after it): the loaded node
    // has no position of its own (all its position fields are zero).
    bool absent = false;
    std::string_view text;             // Scalar only, borrowed
    const std::string* tag = nullptr;  // as written, borrowed; null when untagged
    // Scalar only: the loaded node it copies (every copy of one node, through
    // any alias, names the same one).
    const YamlNode* origin = nullptr;
    Span span;
    // Sequence: the items. Mapping: key and value of each pair in turn.
    std::vector<InstanceNode> children;

    bool is(InstanceKind k) const noexcept { return kind == k; }
    std::size_t pair_count() const noexcept { return children.size() / 2; }
    const InstanceNode& key(std::size_t i) const noexcept { return children[2 * i]; }
    const InstanceNode& value(std::size_t i) const noexcept { return children[2 * i + 1]; }
    InstanceNode& key(std::size_t i) noexcept { return children[2 * i]; }
    InstanceNode& value(std::size_t i) noexcept { return children[2 * i + 1]; }
};

}  // namespace ostrel
