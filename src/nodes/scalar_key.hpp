// A mapping key read as a scalar, the one form that lookups by text, lookups
// by value and paths take a key in.
//
// A Scalar key is its text and style. An empty key (a Null: "? " with
// nothing after it, "&a : 1", "{: 1}", "!!str : 1") is the empty plain text:
// it reads as null, as a plain "~" or "null" does, or under a tag as what
// that tag makes of the empty text, exactly as converting it gives; and paths
// and raw-text lookups name it by the empty text. Keys that are collections
// have no scalar form: no lookup by text or by value matches them.
//
// A key that is an alias reads as what it stands for, as converting the
// mapping reads it (`&a x: 1` then `*a : 2` is the key x twice, and the
// last pair wins): an alias of a scalar or of an empty node matches by that
// node's text, style and tag (`key_as_read`), and an alias bound to nothing
// (an anchor written on a directive) reads as null. An alias of a
// collection is a collection key. Paths name a pair whose key is an alias
// by the alias's name, which stays whatever its anchor's node becomes
// (nodes/node_path.hpp).
#pragma once

#include <optional>
#include <string_view>

#include "nodes/yaml_node.hpp"

namespace ostrel {

class AnchorTable;

struct ScalarKey {
    std::string_view text;
    ScalarStyle style = ScalarStyle::Plain;
};

inline std::optional<ScalarKey> scalar_key(const YamlNode& key) noexcept {
    if (key.is(NodeType::Scalar)) return ScalarKey{key.scalar().text.view(), key.scalar().style};
    // A view of a literal, never a null pointer: hashing and comparing
    // functions may be handed it.
    if (key.is(NodeType::Null)) return ScalarKey{std::string_view(""), ScalarStyle::Plain};
    return std::nullopt;
}

// The node `key` reads as in lookups: for an alias, the scalar or empty node
// it is bound to in `anchors`' document (an empty node when it is bound to
// nothing); `key` itself otherwise, an alias of a collection included. Keys
// that are no aliases never consult `anchors`.
const YamlNode& alias_key_as_read(const YamlNode& alias, AnchorTable& anchors);
inline const YamlNode& key_as_read(const YamlNode& key, AnchorTable& anchors) {
    return key.is(NodeType::Alias) ? alias_key_as_read(key, anchors) : key;
}

}  // namespace ostrel
