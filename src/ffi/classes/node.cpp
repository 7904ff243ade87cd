#include "ffi/classes/handle_slots.hpp"

namespace ostrel::ffi {

namespace {

constinit LazyObject node_type_cell;

constexpr const char kNodeDoc[] =
    "A metadata-bearing handle onto a single node of a [`OstrelDocument`].\n\n"
    "Where [`OstrelDocumentView`] targets containers and resolves scalars to plain\n"
    "Python values, a `OstrelNode` is returned for *every* node (scalars included), so\n"
    "comments, source location, scalar/collection style, anchor, and tag are\n"
    "always reachable without knowing the node's path in advance. Obtain the root\n"
    "cursor with `OstrelDocument.node`, then index into it (`doc.node[\"server\"][\"port\"]`)\n"
    "to address any node in the tree; each index step returns another `OstrelNode`.\n\n"
    "Comments follow YAML's own placement. `comment_before` is the standalone\n"
    "comment above a node (above its key, for a mapping value) and `comment` is\n"
    "the inline comment trailing the value on the same line. Both read and write\n"
    "the bare comment text, without the leading `#`.";

PyType_Slot node_slots[] = {
    {Py_tp_doc, const_cast<char*>(kNodeDoc)},
    {Py_tp_dealloc, reinterpret_cast<void*>(handle_dealloc<NodeObject>)},
    {Py_tp_traverse, reinterpret_cast<void*>(handle_traverse<NodeObject>)},
    {Py_tp_clear, reinterpret_cast<void*>(handle_clear<NodeObject>)},
    {0, nullptr},
};

PyType_Spec node_spec = {
    .name = "builtins.OstrelNode",
    .basicsize = static_cast<int>(sizeof(NodeObject)),
    .itemsize = 0,
    .flags = kHandleTypeFlags,
    .slots = node_slots,
};

}  // namespace

PyTypeObject* node_type() { return lazy_type(node_type_cell, node_spec, nullptr, "OstrelNode"); }

}  // namespace ostrel::ffi
