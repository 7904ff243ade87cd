// Which comments that an edit sets the writer has a place for, so that a
// setter whose comment would never be written is refused instead of
// reporting success.
//
// Inside a flow collection the writer writes no comment at all: the
// collection is one line of brackets. A mapping key written before its ":"
// (an implicit key) carries no inline comment, which would end the line
// before the ":"; only a key written after "? " has one. A document root
// that is a block collection, or the root of an included file that is one,
// has no line of its own to carry an inline comment (its first entry starts
// the text). Comment lines
// above a node and after a block collection have their place wherever the
// node is written in block layout. A node that a directive produced is the
// root of its own file, whatever holds its directive: its comments are
// written there.
#pragma once

#include <optional>
#include <span>

#include "encode/emit_options.hpp"
#include "nodes/node_path.hpp"
#include "nodes/yaml_node.hpp"

namespace ostrel {

enum class UnwrittenComment {
    InsideFlowCollection,
    OnImplicitKey,
    OnBlockCollectionRoot,
};

// Why comment lines above or after the node that `path` leads to from
// `root` would never be written, or none when they would be (or the path
// leads nowhere).
std::optional<UnwrittenComment> unwritten_comment_lines(const YamlNode& root, std::span<const PathSegment> path);

// Why an inline comment on that node would never be written, or none.
std::optional<UnwrittenComment> unwritten_inline_comment(const YamlNode& root, std::span<const PathSegment> path,
                                                         NullStyle null_style);

}  // namespace ostrel
