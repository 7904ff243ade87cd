// Node trees of annotated and directive loads to Python objects.
//
// Two conversions share one walk:
//  - node_to_annotated_python (OPT_ANNOTATED): mappings become
//    OstrelAnnotatedDict, sequences OstrelAnnotatedList, strings the
//    package's OstrelAnnotatedStr and, with annotate_numbers, integers and
//    floats OstrelAnnotatedInt / OstrelAnnotatedFloat, each carrying where
//    its node came from (position, file, style, the directive or custom tag
//    that produced it);
//  - node_to_plain_python (directive loads without OPT_ANNOTATED): plain
//    dicts, lists and scalars.
//
// Both resolve scalars under the caller's resolver mode (dates and times
// only in the PyYAML-compatible mode), apply the caller's custom-tag
// callbacks bottom-up (children first, so callbacks receive annotated
// objects in annotated mode), merge "<<" keys, and make an alias give the
// object already made for the node it is bound to (nodes/alias_bindings.hpp),
// else the conversion of that node expanded under the anchor table's limits
// (made once per conversion), else None. Within a mapping each value is
// converted before its key. A key that is a collection becomes a plain
// tuple (no annotations, no callbacks); other keys go through the same
// conversion, so string keys are annotated too.
//
// Annotations of a node: line and column of its span + 1, end line and end
// column + 1, byte offsets as they are; the file named by the span's file
// id (none past the end of `files`); source tag and target from the
// directive that produced the node, else the node's own tag unless it is a
// core tag ("!!..." or the core prefix). Null, booleans, integers beyond 64
// bits (and numbers without annotate_numbers) stay plain; so does a date
// read in the PyYAML-compatible mode, which is neither tagged nor shared.
//
// Any Python error (a class lookup, a callback, an insertion that refuses a
// callback's unhashable key) ends the conversion with that error; the
// partial result is released. Everything runs with the interpreter lock
// held; recursion goes through the stack guard at every level, keeping the
// interpreter's reserve (ffi/runtime/interpreter_stack.hpp).
#pragma once

#include <span>

#include "ffi/convert/to_python.hpp"
#include "ffi/runtime/py_ref.hpp"
#include "nodes/anchor_table.hpp"
#include "nodes/content_tree.hpp"
#include "nodes/yaml_node.hpp"
#include "resolver/resolver.hpp"

namespace ostrel::ffi {

// One document. `files`: the path texts (str) of the load's files by file
// id; `anchors`: the table of the document `node` belongs to.
PyRef node_to_annotated_python(const YamlNode& node, std::span<const PyRef> files, ResolverMode mode,
                               AnchorTable& anchors, const ConversionOptions& options, bool annotate_numbers);

PyRef node_to_plain_python(const YamlNode& node, ResolverMode mode, AnchorTable& anchors,
                           const ConversionOptions& options);

// The annotated conversion of a content tree's document (nodes/content_tree.hpp):
// the objects node_to_annotated_python makes of the node tree of the same
// text, for trees without anchors, aliases and collection keys.
PyRef content_to_annotated_python(const ContentNode& node, std::span<const PyRef> files, ResolverMode mode,
                                  const ConversionOptions& options, bool annotate_numbers);

}  // namespace ostrel::ffi
