// The nodes a directive produces in place of the tagged node.
//
// A result sits zero-width at the directive: its span is the directive's
// (file id, line, column, offset) and its end fields repeat that offset,
// line and column. Only an included document keeps its own span in the file
// it came from.
#pragma once

#include <optional>
#include <string>

#include "nodes/yaml_node.hpp"

namespace ostrel {

// Puts `node` zero-width at the directive node `at`.
void place_at_directive(YamlNode& node, const YamlNode& at);

// A new node of `kind` at the directive: no tag, anchor, comments or source,
// block style.
YamlNode new_node_at_directive(NodeKind kind, const YamlNode& at);

// The text of a scalar node; nothing for every other kind.
std::optional<std::string_view> scalar_text(const YamlNode& node);

IncludeSource make_include_source(std::string_view tag, std::string_view target,
                                  std::optional<std::uint32_t> target_file_id = std::nullopt);

// Keeps in the source of `result` what the directive node `directive` was
// written with besides its tag and argument, taken from it (the result is
// about to replace it): nothing when that is nothing and the directive stood
// where the result stands.
void keep_directive_marks(YamlNode& result, YamlNode& directive);

// Gives `node` the source `outer`. A source the node already had (an included
// file whose root was itself a directive) moves into `outer.inner`, before
// the ones it held itself.
void set_outer_source(YamlNode& node, IncludeSource outer);

}  // namespace ostrel
