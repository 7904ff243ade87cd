/*
 * Both checks start from kAliasNodeBudget and pass check_node a running remainder.
 * check_document_expansion threads one remainder through every document, so costs add up across
 * the stream. A view gets a fresh budget for its single node.
 */
#include "ffi/functions/expansion_check.hpp"

#include <cstdint>

#include "common/limits.hpp"
#include "ffi/classes/handles.hpp"
#include "ffi/messages.hpp"
#include "nodes/alias_expansion.hpp"
#include "nodes/anchor_table.hpp"

namespace ostrel::ffi {

namespace {

// Takes what writing `node` expanded costs from `beyond`, the nodes the
// aliases may still add; false with the error set past it.
bool check_node(const YamlNode& node, AnchorTable& anchors, std::uint32_t& beyond) {
    const AliasBindings& bindings = anchors.bindings();
    // Without aliases, writing cannot add nodes, so measuring is skipped.
    if (bindings.alias_count() == 0) return true;
    const std::uint32_t own = budget_beyond(bindings.node_count(), 0);
    const auto nodes = measure_expansion(node, bindings, ExpansionLimits{budget_beyond(own, beyond), UINT32_MAX});
    if (!nodes) {
        PyErr_SetString(PyExc_ValueError, messages::kAliasExpansionTooLarge);
        return false;
    }
    // Only the excess over the document's own nodes is charged: with own 100, measured 130 and
    // beyond 500, beyond becomes 470.
    if (*nodes > own) beyond -= *nodes - own;
    return true;
}

}  // namespace

bool check_document_expansion(const DocumentPayload& payload) {
    std::uint32_t beyond = kAliasNodeBudget;
    for (std::size_t i = 0; i < payload.documents.size(); ++i) {
        AnchorTable anchors = payload.anchor_table(i);
        if (!check_node(payload.documents[i], anchors, beyond)) return false;
    }
    return true;
}

bool check_view_expansion(PyObject* view) {
    std::optional<HandleRead> read = borrow_for_reading(view, false);
    if (!read) return false;
    const YamlNode* node = read->resolve();
    // A view that resolves to no node is passed, so reading it later raises its own error.
    if (!node) return true;
    AnchorTable anchors = read->anchor_table();
    std::uint32_t beyond = kAliasNodeBudget;
    return check_node(*node, anchors, beyond);
}

}  // namespace ostrel::ffi
