// A mapping key read as a scalar, the one form that lookups by text, lookups
// by value and paths take a key in.
//
// A Scalar key is its text and style. An empty key (a Null: "? " with
// nothing after it, "&a : 1", "{: 1}", "!!str : 1") is the empty plain text:
// it reads as null, as a plain "~" or "null" does, or under a tag as what
// that tag makes of the empty text, exactly as converting it gives; and paths
// and raw-text lookups name it by the empty text. Keys that are collections
// or aliases have no scalar form: no path reaches their pairs and no lookup
// by value matches them.
#pragma once

#include <optional>
#include <string_view>

#include "nodes/yaml_node.hpp"

namespace ostrel {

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

}  // namespace ostrel
