// Comment attachment: the scanner's comment records of one text, spread
// over the nodes composed from it, with the blank lines and spacing the
// round-trip writer needs to put them back (the `Comments` of each node).
//
// Walking the trees in source order with one cursor into the records:
//  - records on lines above a node become its `head` (so a comment between
//    two documents heads the second root), as do records on its line before
//    it (only an empty node with properties, placed at the event after them,
//    has such);
//  - `blank_before` counts the blank lines between the previous content
//    (a node or an attached comment) and the node's first head comment, or
//    the node itself; the first node of a text has none;
//  - a record on the node's first line, right of the node's start, becomes
//    its `inline` comment once the node's children have had their turn, so
//    the innermost earliest node on a line takes it. Keys never take one,
//    nor do the items of flow collections: a comment after a flow collection
//    on its first line belongs to the collection ("ports: [80, 443]  # web"),
//    nor do empty nodes with properties (a comment on the line where such a
//    node is placed follows the next node);
//  - an empty mapping value (absent, or only properties) takes the comment
//    on its key's line, or on the ":" line of an explicit key: it has no
//    place of its own there, and the comment is about it ("key:  # note");
//  - `inline_spaces` is the number of blanks directly before the "#";
//  - the `value_pad` of a value after a plain key on the same line;
//  - records after the last node become `foot` lines of the deepest last
//    block collection that their column reaches (`find_foot_owner`), and so
//    do records between two entries of a block collection, right of the
//    entries' column, with the earlier entry in place of the last (a
//    sequence's entries stand at its dashes), and indented records above a
//    later document's marker, with the previous root's collections below
//    it; so a comment under a nested collection stays its foot when the
//    entry after it goes. Within one run of such records, once a record has
//    gone to a collection the later ones go to it or to a collection around
//    it, never deeper: a collection's foot is written after the feet inside
//    it, and the lines must come back in their order.
//
// A line is blank when all its characters are Unicode white space; lines
// break at LF, CR LF and a lone CR, as positions do.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "nodes/line_starts.hpp"
#include "nodes/yaml_node.hpp"
#include "scanner/scanner.hpp"

namespace ostrel {

// Attaches the records (in source order) to the roots composed from `text`.
// With no roots the records are dropped.
void attach_comments(std::vector<YamlNode>& roots, std::vector<ScanComment>&& comments, std::string_view text);
// The same with the text's line table already built.
void attach_comments(std::vector<YamlNode>& roots, std::vector<ScanComment>&& comments, std::string_view text,
                     const LineStarts& lines);

// Where a node's text ends: for a scalar its line and column plus the
// characters of its text (its text, not its source: a quoted scalar ends
// before its closing quote), over as many lines as the text has; for a
// collection the latest end of its children; else the node's own position.
LinePosition text_end_position(const YamlNode& node);

// The node that takes comments after the last node of a document: descend
// from `root` through the last entry while it is a non-empty block
// collection starting at or left of `column` and the column is right of the
// node's own (a comment at a mapping's column after an indentless sequence
// under its last key is the mapping's), stopping at `deepest` when the
// descent reaches it.
YamlNode& find_foot_owner(YamlNode& root, std::uint32_t column, const YamlNode* deepest = nullptr);

}  // namespace ostrel
