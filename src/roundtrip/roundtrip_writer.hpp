// The round-trip writer: the document roots of an OstrelDocument back to
// YAML bytes.
//
// An unedited document is not written at all: the text it was loaded from is
// handed back byte for byte. Once any node is `modified`, the whole stream is
// re-emitted from the trees in one pass into one buffer, keeping what the
// trees remember: comments and blank lines, scalar styles (a block scalar's
// source verbatim while it still reads back the same), block or flow layout,
// explicit keys, anchors and tags as written, directives and "---" markers,
// the byte-order mark; a node produced by a configuration directive is
// written back as that directive, with the anchor, comments and layout
// written with it (`IncludeSource::marks`; its own ones belong to the file
// its content came from). The layout is the writer's own: two spaces
// per level, a sequence under a key indentless when it was in the source
// (unless foot lines follow it, which need a column right of its key's to
// read back as its own), flow collections on one line, an empty value read
// from text as nothing after its ":" or "-" (its comment, if any, after it).
//
// What re-emission guarantees: the text loads (plain loads_all) to the same
// values as the trees hold, and writing a re-emitted text again after
// loading it gives the same bytes. Comments inside flow collections, blank
// lines before roots and mapping values, and the inline comment of a block
// collection root have no place in this layout and are not written.
//
// Nothing here changes the trees or fails; the recursion goes through the
// stack guard at every level.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/byte_buffer.hpp"
#include "encode/emit_options.hpp"
#include "nodes/yaml_node.hpp"
#include "roundtrip/document_payload.hpp"

namespace ostrel {

// The state of one rendering.
struct RoundTripWriter {
    ByteBuffer output;
    // Enclosing flow collections being written (0 outside brackets).
    std::uint32_t flow_depth = 0;
    // How a synthetic Null (made from None) is written.
    NullStyle null_style = NullStyle::Keyword;
};

// The node or any node below it (keys and values included) is `modified`.
bool tree_modified(const YamlNode& node);

// The loaded text, when it is still the document's bytes: kept, no node
// modified (not looked for before an edit), no version upgrade to apply. The
// bytes to_yaml hands out as they are.
std::optional<std::string_view> unedited_text(const DocumentPayload& payload);

// The bytes of the whole stream: the loaded text while nothing was edited,
// else the re-emitted roots; with `upgraded`, made YAML 1.2 by
// fix_version_header.
ByteBuffer render_documents(const DocumentPayload& payload);

// The same over roots alone (`source`: the loaded text while it may stand
// for them, when no root is tree_modified).
ByteBuffer render_documents(std::span<const YamlNode> roots, std::optional<std::string_view> source,
                            NullStyle null_style, bool upgraded);

// Appends one document: its directives, "---", head comments, content and
// foot comments.
void emit_document(RoundTripWriter& writer, const YamlNode& root);

// The document whose root is `root` is written after a byte-order mark
// (which the caller writes).
bool writes_leading_bom(const YamlNode& root);

// Whether `key`, a key of a block mapping, is written in the explicit form
// ("? key"), the one form that writes its inline comment: by its own form,
// or when its implicit form is longer than readers accept.
bool block_key_written_explicitly(const YamlNode& key, NullStyle null_style);

// The bytes of the file that an include-sourced node stands for: the node's
// content as a document of its own (include-sourced nodes below it stay
// directives), synthetic nulls written "null".
ByteBuffer render_subtree_document(const YamlNode& node);

}  // namespace ostrel
