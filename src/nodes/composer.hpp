// The composer: one YAML text in, its document roots as round-trip node
// trees (nodes/yaml_node.hpp) out, with comments attached
// (nodes/comment_attachment.hpp).
//
// It scans the text with comment recording on, walks the events with the
// grammar walk shared with the plain decoder (decode/grammar_walk.hpp), so a
// text composes exactly when its structure decodes, and builds nodes with
// their positions, styles, anchors and tags as written, explicit-key marks
// and the raw source of block scalars. It resolves nothing: scalars stay
// texts and tags stay as written (a "!!" shorthand stays a shorthand).
//
// Usage:
//     auto roots = parse_roundtrip_documents(text);        // file id 0
//     auto roots = parse_roundtrip_file(text, file_id);    // an included file
//
// The trees borrow `text`: a plain scalar's text and a block scalar's `raw`
// are slices of it, so the text must outlive the trees (rewritten scalar
// texts are owned by their nodes). Trees are freed without recursion
// (~YamlNode), whatever their depth.
//
// Nodes with no content are Null: "---" alone (a root, placed zero-width at
// the event that ends the document), a node that is only an anchor or a tag
// (placed at the event that ends it), an empty "- " entry (at its dash),
// and absent keys and values, which carry all-zero positions (with the
// text's file id). A collection ends where its last-ending child ends.
//
// Failures: the scanner's messages with its positions, and the faults of
// the grammar walk, among them "maximum nesting depth (1000) exceeded" (the
// limit is kMaxNestingDepth), "a node cannot have two anchors", "an alias
// node cannot have an anchor or tag", "unknown alias: *{}", "a block
// collection cannot be a mapping key" and "expected ':' after mapping key".
// Nothing composed is returned then.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/hash.hpp"
#include "nodes/line_starts.hpp"
#include "nodes/yaml_node.hpp"
#include "scanner/events.hpp"

namespace ostrel {

// Why a composition failed, shaped as the scanner's ScanError so callers
// report both alike.
struct ComposeError {
    std::string message;
    Span span;
};

// The state of one composition. The cursor, the nesting depth and the
// properties pending before a node belong to the grammar walk.
struct RoundTripComposer {
    std::string_view text;  // for raw slices and columns
    std::uint32_t file_id = 0;
    LineStarts line_starts;
    // Anchors defined so far in the current document; borrow the events' names.
    SeededSet<std::string_view> anchor_names;
    std::vector<std::string> pending_directives;  // the text after "%" of each
};

// A composer over `text` and its event list (scanned from it).
RoundTripComposer new_roundtrip_composer(std::string_view text, std::span<const YamlEvent> events);

// Every document root of the events. Scalar and alias texts are moved out
// of the events; nothing else in them changes.
std::expected<std::vector<YamlNode>, ComposeError> compose_stream(RoundTripComposer& composer,
                                                                  std::span<YamlEvent> events);

// Scan and compose without recording comments, for readers of content and
// positions only (annotated loads): the same trees with empty Comments.
std::expected<std::vector<YamlNode>, ComposeError> compose_documents(std::string_view text);

// Scan, compose and attach comments; file id 0.
std::expected<std::vector<YamlNode>, ComposeError> parse_roundtrip_documents(std::string_view text);

// The same for a text with the given file id, stamped into every Span.
std::expected<std::vector<YamlNode>, ComposeError> parse_roundtrip_file(std::string_view text, std::uint32_t file_id);

}  // namespace ostrel
