// The walks of handle paths over a document's trees: one for reading and
// one for editing, which every edit goes through to find its node.
//
// A handle addresses document `index` of the stream (0 unless it was made
// from that document's item) and a path from that root. Either walk finds
// nothing when the document or a step is missing: the handle is stale.
#pragma once

#include <cstddef>

#include "nodes/node_path.hpp"
#include "roundtrip/document_payload.hpp"

namespace ostrel {

// The node for reading, or nullptr.
inline const YamlNode* resolve_path(const DocumentPayload& payload, std::size_t index, const NodePath& path) {
    if (index >= payload.documents.size()) return nullptr;
    return walk_path(payload.documents[index], path);
}

// The node for an edit, or nullptr. Finding it counts as the start of the
// edit (note_edit): the trees may change from here on.
inline YamlNode* resolve_path_mut(DocumentPayload& payload, std::size_t index, const NodePath& path) {
    if (index >= payload.documents.size()) return nullptr;
    YamlNode* node = walk_path(payload.documents[index], path);
    if (node) payload.note_edit();
    return node;
}

}  // namespace ostrel
