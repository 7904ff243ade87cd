// How deep the written text of a document nests, for edits that must leave
// text the loader reads again: it refuses a node more than kMaxNestingDepth
// levels deep (a root is level 1, the keys and values of a mapping and the
// items of a sequence one level below it), and every node of a tree is one
// level of its written text.
//
// Each file counts on its own. A node that a directive produced is written
// as that directive in the file that holds it, a scalar at its place, and
// its content is the root of its own file: an included file, or content that
// is not written back at all (directory listings, secrets, environment
// variables), which counts the same way. So an edit inside included content
// is measured from the included file's root, and a deep included file adds
// nothing to the file that includes it.
#pragma once

#include <cstdint>
#include <span>

#include "nodes/node_path.hpp"
#include "nodes/yaml_node.hpp"

namespace ostrel {

// The levels `node` spans in the file that writes it: 1 for a scalar, an
// alias, a null or an empty collection, one more for each level of entries
// below. A node that a directive produced counts as its directive, one
// level: its content is written in a file of its own.
std::uint32_t written_height(const YamlNode& node);

// Whether `fresh`, put as an entry (a key, a value or an item) of the node
// that `container` leads to from `root`, keeps every node of its file within
// the loader's limit. `container` must lead to a node.
bool fits_as_entry(const YamlNode& root, std::span<const PathSegment> container, const YamlNode& fresh);

// Whether `fresh` as a document root, or as the root of an included file,
// keeps within the limit.
bool fits_as_root(const YamlNode& fresh);

}  // namespace ostrel
