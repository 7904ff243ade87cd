// Paths into node trees: the steps that lead from a document root to one of
// its nodes, and the searches that find paths.
//
// Handles on round-trip documents hold paths, never pointers: every access
// walks the path again, so an edit anywhere leaves no handle pointing at
// freed memory, and a handle whose node is gone finds nothing ("stale").
//
// A mapping step names a pair by its key's name and, for keys that share a
// name, by its rank among them counted from the last pair: rank 0 is the
// last pair with that name, as a lookup by name alone finds it; a pair that
// an earlier same-name pair would hide keeps its place through its rank. A
// Scalar key's name is its text as stored, after unescaping (`"a"`, `'a'`
// and `a` are reached by the text a), an empty key's the empty text
// (nodes/scalar_key.hpp); a key that is an alias is named by the alias's
// name (`alias_key`), apart from the texts, so that walking a path never
// asks what an alias stands for and a step keeps its pair whatever the
// alias's anchor becomes. Pairs whose key is a collection cannot be reached.
//
// Which pair a lookup by text finds is another matter: there an alias key
// reads as what it stands for (`find_key_slot_as_read`), and the step that
// names the pair found comes from `key_segment`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "nodes/alias_bindings.hpp"
#include "nodes/anchor_table.hpp"
#include "nodes/yaml_node.hpp"

namespace ostrel {

// The value of a mapping pair.
struct KeySegment {
    std::string text;  // the key's text, or with `alias_key` the alias's name
    std::uint32_t rank = 0;
    bool alias_key = false;
    friend bool operator==(const KeySegment&, const KeySegment&) = default;
};
// An item of a sequence, by its 0-based position.
struct IndexSegment {
    std::uint32_t position = 0;
    friend bool operator==(const IndexSegment&, const IndexSegment&) = default;
};
// The key node itself of a mapping pair (where an anchor may stand).
struct KeyNodeSegment {
    std::string text;
    std::uint32_t rank = 0;
    bool alias_key = false;
    friend bool operator==(const KeyNodeSegment&, const KeyNodeSegment&) = default;
};

using PathSegment = std::variant<KeySegment, IndexSegment, KeyNodeSegment>;
using NodePath = std::vector<PathSegment>;

// What a key step names a pair by: a Scalar key's text (an empty key's:
// the empty text), or the name of a key that is an alias.
struct KeyName {
    // A text alone names Scalar keys.
    constexpr KeyName(std::string_view text_, bool alias_key_ = false) noexcept : text(text_), alias_key(alias_key_) {}
    constexpr KeyName(const char* text_) noexcept : text(text_) {}
    std::string_view text;
    bool alias_key = false;
};
// The name of a key; none for a collection key, which no step names.
std::optional<KeyName> key_name(const YamlNode& key) noexcept;
inline KeyName key_name(const KeySegment& segment) noexcept { return KeyName{segment.text, segment.alias_key}; }
inline KeyName key_name(const KeyNodeSegment& segment) noexcept { return KeyName{segment.text, segment.alias_key}; }

// The index of the pair a key step names in `mapping` (a Mapping): the
// pair, counted from the last, whose key has the name `name`, skipping
// `rank` such pairs; none. Large mappings answer from their key index
// (nodes/key_index.hpp), so a path step costs no scan of the pairs.
std::optional<std::size_t> find_key_pair(const YamlNode& mapping, KeyName name, std::uint32_t rank) noexcept;
// The same pair's slot among the pairs (nodes/slot_vector.hpp).
std::optional<std::size_t> find_key_slot(const YamlNode& mapping, KeyName name, std::uint32_t rank) noexcept;

// The rank of pair `index` of `mapping` (whose key a path names) among the
// pairs whose key has the same name: how many later pairs share it.
std::uint32_t key_rank(const YamlNode& mapping, std::size_t index) noexcept;

// The step to the value of the pair in `slot` of `mapping`, whose key a path
// names.
KeySegment key_segment(const YamlNode& mapping, std::size_t slot);

// The slot of the last pair of `mapping` (a Mapping) whose key, read as
// lookups read it (an alias as what it stands for in `anchors`' document,
// nodes/scalar_key.hpp), is a scalar with exactly the text `text`; none.
// What `in` and the cursor's indexing find. A mapping whose keys are no
// aliases pays what a path step does.
std::optional<std::size_t> find_key_slot_as_read(const YamlNode& mapping, std::string_view text, AnchorTable& anchors);

// The node one step from `node`, or nullptr: a key step on a Mapping, an
// index step below the item count of a Sequence. Aliases are not followed.
const YamlNode* step_path(const YamlNode& node, const PathSegment& segment) noexcept;
YamlNode* step_path(YamlNode& node, const PathSegment& segment) noexcept;

// The node `path` leads to from `root`, or nullptr.
const YamlNode* walk_path(const YamlNode& root, const NodePath& path) noexcept;
YamlNode* walk_path(YamlNode& root, const NodePath& path) noexcept;

// ---- Searches. They walk a root the way paths address it: a node, then a
// sequence's items in order, or for each pair whose key is a Scalar or an
// empty key its key (a key-node step) and then its value (a key step).
// Everything below a pair with any other key (an alias or a collection) is
// not visited.

// The path of `target` below `root`, or none when no path reaches it.
std::optional<NodePath> path_to_node(const YamlNode& root, const YamlNode* target);

// Every node with an anchor, with its name and path, in walk order.
std::vector<std::pair<std::string, NodePath>> list_anchor_definitions(const YamlNode& root);

// The path of the first node in walk order that carries the anchor `name`
// (its own, or its directive's: `defines_anchor`).
std::optional<NodePath> anchor_definition_path(const YamlNode& root, std::string_view name);

// The paths of the aliases bound to `definition`, in walk order.
std::vector<NodePath> find_alias_paths(const YamlNode& root, const YamlNode* definition, const AliasBindings& bindings);

}  // namespace ostrel
