// The round-trip node tree: a loaded YAML stream kept as written.
//
// Where the plain value tree keeps what a document means, a YamlNode keeps how
// it was written: the scalar's text and style, block or flow layout, explicit
// "? " keys, anchors and tags exactly as written, source positions, the
// comments and blank lines around the node, and, on document roots, the
// directives and "---" marker. The composer builds trees from the event list,
// comment attachment fills in `comments`, the directive expander records in
// `source` what a directive stood for, the document classes read and edit the
// trees, and the round-trip writer turns them back into text.
//
// Invariants:
//  - A node owns its content, its texts, its Comments and its IncludeSource;
//    trees are never shared. A copy (alias expansion, a view, rendering an
//    included file) is a deep copy, made with `copy_yaml_node`.
//  - Texts (scalar text, `raw`) may borrow the loaded text they were scanned
//    from: a tree must not outlive the texts of the file table it was
//    composed from. Texts made by edits or from Python values are owned.
//  - Nothing walks a tree by recursion: ~YamlNode detaches children onto a
//    work list before anything is freed, so a tree of any depth (expanded
//    aliases and includes nest far beyond the composer's 1000 levels) is freed
//    in constant stack; `copy_yaml_node` keeps its own work list too.
//  - Positions are 0-based and belong to the text named by `span.file_id`.
//    Nodes invented for absent keys and values carry all-zero positions.
//  - A `modified` node is never written from `raw`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/heap_value.hpp"
#include "common/text.hpp"
#include "nodes/slot_vector.hpp"
#include "scanner/events.hpp"

namespace ostrel {

struct YamlNode;
struct NodePair;

// Layout of a Sequence or Mapping.
enum class CollectionStyle : std::uint8_t {
    Block = 0,
    Flow = 1,  // square or curly brackets
};

// The comment and layout memory of one node.
//
// A comment is kept as what the writer puts after its "#": for a comment
// read from a text, the very characters that followed the "#" there
// (trailing white space removed), so "#cloud-config", "#!/bin/sh" and
// "#\tx" come back as they were; for one set through a handle, the form
// `comment_as_stored` gives ("# text"). Handles read a comment through
// `comment_as_read` (nodes/comment_text.hpp).
struct Comments {
    // Blank source lines between the previous content and the node's first
    // head comment (or the node itself when it has none).
    std::uint32_t blank_before = 0;
    // Comment lines on their own lines above the node, top to bottom.
    std::vector<std::string> head = {};
    // The comment after the node on its first line.
    std::optional<std::string> inline_comment = {};
    // Blanks directly before the "#" of `inline_comment`; 0 writes one space.
    std::uint32_t inline_spaces = 0;
    // Spaces between the ":" or "-" indicator and a value on the same line;
    // 0 writes one space.
    std::uint32_t value_pad = 0;
    // A block sequence item of a block sequence that starts on its parent's dash line.
    bool compact = false;
    // Literal and folded scalars only: the verbatim source from the indicator
    // on, written back as is while the node is not modified.
    std::optional<Text> raw = {};
    // Comment lines after the node's content (below a block collection's last
    // entry; for a document root, at the end of the document).
    std::vector<std::string> foot = {};
    // Changed after loading: never written from `raw`, never counted as unchanged.
    bool modified = false;

    friend bool operator==(const Comments&, const Comments&) = default;
};

// What was written with a directive in the file that holds it, beside its
// tag and argument. The node the directive produced keeps in its own fields
// what its content was written with (an included file's root: that file's
// anchor, comments and document start, which writing the file back needs);
// these belong to the directive's line, where the writer puts them back.
// The anchor names nothing that aliases can read: an alias bound to it reads
// None (nodes/alias_bindings.hpp).
struct DirectiveMarks {
    Span span = {};                          // the directive node's: its file, where its content began
    std::optional<std::string> anchor = {};  // without "&"
    std::uint32_t anchor_id = 0;             // as YamlNode::anchor_id, for this anchor
    Comments comments = {};                  // never `raw` or `modified`
    // Document roots only: as YamlNode's fields of the same names.
    bool explicit_start = false;
    std::vector<std::string> directives = {};
    bool leading_bom = false;

    friend bool operator==(const DirectiveMarks&, const DirectiveMarks&) = default;
};

// What a node produced by a configuration directive stood for.
struct IncludeSource {
    std::string tag;                              // the directive's tag, such as "!include"
    std::string target;                           // the directive's argument as written
    std::optional<std::uint32_t> target_file_id;  // the loaded file (`!include` only)
    // The directives this one stands in front of, outermost first, when the
    // loaded file's root was itself a directive: `!include mid.yaml` where
    // mid.yaml holds only `!include leaf.yaml` (or `!secret pw`) keeps mid's
    // directive here. Writing back needs it (mid.yaml must keep its text, an
    // edit belongs in leaf.yaml), and so does telling a secret's value apart.
    // Entries have no `inner` of their own.
    std::vector<IncludeSource> inner = {};
    // What the directive was written with, besides tag and argument (on the
    // heap: every node has room for a source). None for a directive written
    // with nothing else that stood where the node stands.
    HeapValue<DirectiveMarks> marks = {};

    // The node holds a secret's value: this directive, or one it stands in
    // front of, is `!secret`. Nothing that quotes text (warnings, messages)
    // may show such a node's content.
    bool holds_secret() const noexcept {
        if (tag == "!secret") return true;
        for (const IncludeSource& source : inner) {
            if (source.tag == "!secret") return true;
        }
        return false;
    }

    friend bool operator==(const IncludeSource&, const IncludeSource&) = default;
};

// The content of a node, one alternative per kind.
struct ScalarContent {
    Text text;  // after unescaping and folding, as the scanner delivered it
    ScalarStyle style = ScalarStyle::Plain;
};
// The items of a sequence, in order; an item removed leaves a hole, as a
// mapping's pair does.
using NodeItems = SlotVector<YamlNode>;
struct SequenceContent {
    NodeItems items;  // in source order
};
class KeyIndex;
// Where a mapping keeps its key index for handles (nodes/key_index.hpp):
// made on first use, moved with its mapping, never copied (a copy of the
// mapping starts without one).
class KeyIndexHolder {
public:
    KeyIndexHolder() noexcept = default;
    KeyIndexHolder(const KeyIndexHolder&) noexcept {}
    KeyIndexHolder& operator=(const KeyIndexHolder&) noexcept {
        reset();
        return *this;
    }
    KeyIndexHolder(KeyIndexHolder&& other) noexcept : index_(other.index_) { other.index_ = nullptr; }
    KeyIndexHolder& operator=(KeyIndexHolder&& other) noexcept {
        if (this != &other) {
            reset(other.index_);
            other.index_ = nullptr;
        }
        return *this;
    }
    ~KeyIndexHolder() { reset(); }

    KeyIndex* get() const noexcept { return index_; }
    // Frees the index held and holds `index` instead.
    void reset(KeyIndex* index = nullptr) noexcept;

private:
    KeyIndex* index_ = nullptr;
};

// The pairs of a mapping, in order. A pair removed leaves a hole where it
// stood, so removing pairs anywhere moves no other pair
// (nodes/slot_vector.hpp).
using NodePairs = SlotVector<NodePair>;

struct MappingContent {
    NodePairs pairs;  // in source order; duplicate keys stay separate pairs
    // Kept by lookups and the edits of `pairs`; no part of the content.
    mutable KeyIndexHolder key_index{};
};
struct AliasContent {
    Text name;             // the anchor referred to, without "*"
    std::uint32_t id = 0;  // which alias this is to its document's alias ledger; 0: none given
};
// No content: an empty value or key, a node that is only an anchor or a tag,
// or None assigned from Python. A plain "null" or "~" is a Scalar.
struct NullContent {};

using NodeKind = std::variant<ScalarContent, SequenceContent, MappingContent, AliasContent, NullContent>;

// Indices of the alternatives, in the order of NodeKind.
enum class NodeType : std::uint8_t { Scalar = 0, Sequence = 1, Mapping = 2, Alias = 3, Null = 4 };

struct YamlNode {
    // Defined below NodePair: making a NodeKind needs every alternative complete.
    YamlNode() noexcept;
    explicit YamlNode(NodeKind kind_) noexcept;
    YamlNode(YamlNode&&) noexcept = default;
    YamlNode& operator=(YamlNode&& other) noexcept;
    // Deep copies go through copy_yaml_node, which does not recurse.
    YamlNode(const YamlNode&) = delete;
    YamlNode& operator=(const YamlNode&) = delete;
    ~YamlNode();

    NodeKind kind;  // NullContent in a new node
    // The node's first content character: the event carrying the content,
    // after any anchor and tag.
    Span span;
    std::uint32_t end_offset = 0;       // byte offset just past the node's source
    std::uint32_t end_line = 0;         // 0-based line of end_offset
    std::uint32_t end_column = 0;       // 0-based column, in characters, of end_offset
    std::optional<std::string> anchor;  // without "&"
    std::optional<std::string> tag;     // exactly as written, never expanded
    Comments comments;
    CollectionStyle style = CollectionStyle::Block;  // Sequence and Mapping only
    std::optional<IncludeSource> source;             // produced by a directive
    // Document roots only: began with "---" (or had directives), the text
    // after "%" of each directive line, and a leading byte-order mark.
    bool explicit_start = false;
    std::vector<std::string> directives;
    bool leading_bom = false;
    // Made by the program, not read from text (only a Null made from None).
    bool synthetic = false;
    // Mapping keys only: written with "? ".
    bool explicit_key = false;
    // Which anchor `anchor` is to the alias ledger of the round-trip document
    // that holds the node (roundtrip/alias_ledger.hpp), which hands it out;
    // 0: none given. It moves with the node and goes wherever the anchor's
    // text goes; a copy starts without one. No part of what is written.
    std::uint32_t anchor_id = 0;

    NodeType type() const noexcept { return static_cast<NodeType>(kind.index()); }
    bool is(NodeType t) const noexcept { return type() == t; }
    bool is_collection() const noexcept { return is(NodeType::Sequence) || is(NodeType::Mapping); }

    ScalarContent& scalar() { return std::get<ScalarContent>(kind); }
    const ScalarContent& scalar() const { return std::get<ScalarContent>(kind); }
    NodeItems& items() { return std::get<SequenceContent>(kind).items; }
    const NodeItems& items() const { return std::get<SequenceContent>(kind).items; }
    NodePairs& pairs() { return std::get<MappingContent>(kind).pairs; }
    const NodePairs& pairs() const { return std::get<MappingContent>(kind).pairs; }
    const Text& alias_name() const { return std::get<AliasContent>(kind).name; }
};

struct NodePair {
    YamlNode key;
    YamlNode value;
};

// Where the directive that produced `node` (which has a source) stood.
inline Span directive_span(const YamlNode& node) noexcept {
    return node.source->marks.has_value() ? node.source->marks->span : node.span;
}

// The anchor written on the directive that produced `node`, or nullptr.
inline const std::string* directive_anchor(const YamlNode& node) noexcept {
    return node.source && node.source->marks->anchor ? &*node.source->marks->anchor : nullptr;
}

// `node` carries an anchor named `name`: its own, or the one written on the
// directive that produced it.
inline bool defines_anchor(const YamlNode& node, std::string_view name) noexcept {
    const std::string* on_directive = directive_anchor(node);
    return (node.anchor && *node.anchor == name) || (on_directive && *on_directive == name);
}

// A key or value that the composer invented where the text has none ("a:"
// with nothing after it): it has no position of its own, all zero.
inline bool is_absent_node(const YamlNode& node) noexcept {
    return node.span.offset == 0 && node.span.line == 0 && node.span.column == 0 && node.end_offset == 0 &&
           node.end_line == 0 && node.end_column == 0;
}

inline YamlNode::YamlNode() noexcept : kind(std::in_place_type<NullContent>) {}
inline YamlNode::YamlNode(NodeKind kind_) noexcept : kind(std::move(kind_)) {}

// Consumes `root` and frees it with everything below it, without recursion.
// (Destroying a node does the same; this names the intent at the owners.)
void drop_yaml_node_tree(YamlNode&& root) noexcept;

// A deep copy of `node` and everything below it, made with a work list.
// Borrowed texts stay borrowed.
YamlNode copy_yaml_node(const YamlNode& node);

}  // namespace ostrel
