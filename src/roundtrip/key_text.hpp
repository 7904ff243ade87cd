// Which mapping keys of a node tree are the same key, and how a key is named
// in messages, for the load-time checks on node trees.
//
// Keys compare by what they mean under the load's resolver: the plain keys
// true, 1, 1.0 and 0x1 are one key (as in a Python dict), "1" and 1 are two,
// and under YAML 1.1 the plain key yes joins true. Collections compare item
// by item (mappings pair by pair, in order), aliases by name, without
// looking up what they stand for.
#pragma once

#include <string>

#include "nodes/yaml_node.hpp"
#include "resolver/resolver.hpp"

namespace ostrel {

// A text that is equal for two keys exactly when they are the same key:
// "null"; "n:" and the integer value of a boolean, integer, big integer or a
// float that is integral and within the 64-bit range (-0.0 gives "n:0");
// "f:" and the IEEE bit pattern of any other float (so two NaNs with the
// same bits are one key); strings and alias names framed by their length;
// collections their items' texts, bracketed. An empty key reads as its
// scalar form (nodes/scalar_key.hpp) does: null, or under a tag what the tag
// makes of the empty text.
std::string canonical_key_text(const YamlNode& key, ResolverMode mode);

// The key resolves to the merge key "<<" (plain, or quoted: both are
// exempt from the duplicate checks, as merge keys may repeat).
bool is_merge_key_text(const YamlNode& key, ResolverMode mode);

// A scalar key's text; for any other key a readable rendering of its kind
// and content: Sequence([a, b]), Mapping({a: b}), Alias(x), Null.
std::string key_display_text(const YamlNode& key);

}  // namespace ostrel
