// One node of a document written as a YAML document of its own: the bytes
// of a view's to_yaml.
//
// The node is always re-emitted (never a slice of the loaded text), the way
// the writer emits a document root. An alias inside it that stands for a
// node outside it (or for nothing) would be written as "*name" with no
// anchor to read it by: such an alias is written as a layout-keeping copy
// of what it stands for (copy_for_detach), so the bytes load on their own.
// Those copies share one budget; when they run out of it (or of the alias
// hop limit) nothing is written and the limit is the result.
#pragma once

#include <expected>

#include "common/byte_buffer.hpp"
#include "encode/emit_options.hpp"
#include "nodes/anchor_table.hpp"
#include "nodes/yaml_node.hpp"

namespace ostrel {

// `anchors` is the table of the node's document.
std::expected<ByteBuffer, ExpansionLimit> render_node_document(const YamlNode& node, AnchorTable& anchors,
                                                               NullStyle null_style);

}  // namespace ostrel
