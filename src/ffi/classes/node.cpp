#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "ffi/arguments.hpp"
#include "ffi/classes/handle_slots.hpp"
#include "ffi/classes/handles.hpp"
#include "ffi/messages.hpp"
#include "resolver/resolver.hpp"
#include "roundtrip/document_paths.hpp"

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

constexpr const char kRangeDoc[] =
    "range($self)\n--\n\n"
    "The 1-based source range `(start_line, start_col, end_line, end_col)` of the node.";
constexpr const char kMakeAliasDoc[] =
    "make_alias($self, name)\n--\n\n"
    "Turn this node into an alias (`*name`) of the anchor `name` defined earlier.";
constexpr const char kDetachDoc[] =
    "detach($self)\n--\n\n"
    "Replace this alias by an independent copy of the node it refers to.";

// The directive tags that include files.
constexpr std::array<std::string_view, 5> kIncludeTags = {"!include", "!include_dir_list", "!include_dir_named",
                                                          "!include_dir_merge_list", "!include_dir_merge_named"};

// Reading operations: the cursor shared (RuntimeError when refused), then
// the document (the panic exception), and the node the path leads to now.
struct NodeRead {
    HandleRead read;
    const YamlNode* node;
};

std::optional<NodeRead> read_node(PyObject* self, bool handle_panics = false) {
    auto read = borrow_for_reading(self, handle_panics);
    if (!read) return std::nullopt;
    const YamlNode* node = resolve_or_raise(*read, messages::kStaleNode);
    if (!node) return std::nullopt;
    return NodeRead{std::move(*read), node};
}

// A getter over the walked node.
template <class Read>
PyObject* getter(PyObject* self, Read read) {
    return guarded([&]() -> PyRef {
        auto node = read_node(self);
        if (!node) return PyRef();
        return read(*node);
    });
}

PyRef from_u32(std::uint32_t v) { return PyRef::steal(PyLong_FromUnsignedLong(v)); }

PyRef optional_text(const std::optional<std::string>& text) {
    if (!text) return none();
    return PyRef::steal(PyUnicode_DecodeUTF8(text->data(), static_cast<Py_ssize_t>(text->size()), nullptr));
}

PyRef joined_lines(const std::vector<std::string>& lines) {
    if (lines.empty()) return none();
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) joined.push_back('\n');
        joined += lines[i];
    }
    return PyRef::steal(PyUnicode_DecodeUTF8(joined.data(), static_cast<Py_ssize_t>(joined.size()), nullptr));
}

// The node's own tag when it is neither "!!" shorthand nor a core tag's long
// form: a directive or application tag.
std::optional<std::string_view> local_tag(const YamlNode& node) {
    if (!node.tag) return std::nullopt;
    const std::string_view tag = *node.tag;
    if (tag.starts_with("!!") || tag.starts_with(kCoreTagPrefix)) return std::nullopt;
    return tag;
}

// The tag the directive tests read: the directive's, else the local one.
std::optional<std::string_view> provenance_tag(const YamlNode& node) {
    if (node.source) return std::string_view(node.source->tag);
    return local_tag(node);
}

PyRef boolean(bool v) { return PyRef::borrow(v ? Py_True : Py_False); }

PyObject* node_get_value(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) {
        AnchorTable anchors = n.read.anchor_table();
        AnchorObjectCache cache;
        return node_to_python(*n.node, conversion_for(*n.read.payload, anchors), cache);
    });
}

PyObject* node_get_line(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) { return from_u32(n.node->span.line + 1); });
}

PyObject* node_get_column(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) { return from_u32(n.node->span.column + 1); });
}

PyObject* node_range(PyObject* self, PyObject*) {
    return getter(self, [](const NodeRead& n) { return range_tuple(*n.node); });
}

PyObject* node_get_offset(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) { return from_u32(n.node->span.offset); });
}

PyObject* node_get_end_offset(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) { return from_u32(n.node->end_offset); });
}

PyObject* node_get_file(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) -> PyRef {
        const auto& paths = n.read.payload->files.paths;
        const std::uint32_t id = n.node->span.file_id;
        if (id >= paths.size()) return none();
        const std::string& path = paths[id];
        return PyRef::steal(PyUnicode_DecodeUTF8(path.data(), static_cast<Py_ssize_t>(path.size()), "replace"));
    });
}

PyObject* node_get_comment(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) { return optional_text(n.node->comments.inline_comment); });
}

PyObject* node_get_comment_before(PyObject* self, void*) {
    return guarded([&]() -> PyRef {
        auto read = borrow_for_reading(self, false);
        if (!read) return PyRef();
        const NodePath& path = read->handle->path;
        // The lines above a mapping entry are kept on its key, or for the
        // first entry on the mapping itself.
        if (!path.empty() && std::holds_alternative<KeySegment>(path.back())) {
            const NodePath parent_path(path.begin(), path.end() - 1);
            const YamlNode* parent = resolve_path(*read->payload, read->handle->document_index, parent_path);
            const auto& segment = std::get<KeySegment>(path.back());
            std::optional<std::size_t> found;
            if (parent && parent->is(NodeType::Mapping))
                found = find_key_pair(parent->pairs(), segment.text, segment.rank);
            if (!found) {
                PyErr_SetString(PyExc_KeyError, messages::kStaleNode);
                return PyRef();
            }
            const YamlNode& holder = *found == 0 ? *parent : parent->pairs()[*found].key;
            return joined_lines(holder.comments.head);
        }
        const YamlNode* node = resolve_or_raise(*read, messages::kStaleNode);
        if (!node) return PyRef();
        return joined_lines(node->comments.head);
    });
}

PyObject* node_get_comment_after(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) { return joined_lines(n.node->comments.foot); });
}

PyObject* node_get_style(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) {
        const char* name = "null";
        switch (n.node->type()) {
            case NodeType::Scalar:
                switch (n.node->scalar().style) {
                    case ScalarStyle::Plain: name = "plain"; break;
                    case ScalarStyle::SingleQuoted: name = "single"; break;
                    case ScalarStyle::DoubleQuoted: name = "double"; break;
                    case ScalarStyle::Literal: name = "literal"; break;
                    case ScalarStyle::Folded: name = "folded"; break;
                }
                break;
            case NodeType::Sequence:
            case NodeType::Mapping: name = n.node->style == CollectionStyle::Flow ? "flow" : "block"; break;
            case NodeType::Alias: name = "alias"; break;
            case NodeType::Null: name = "null"; break;
        }
        return PyRef::steal(PyUnicode_FromString(name));
    });
}

PyObject* node_get_anchor(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) { return optional_text(n.node->anchor); });
}

PyObject* node_get_tag(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) { return optional_text(n.node->tag); });
}

PyObject* node_get_source_tag(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) {
        auto tag = provenance_tag(*n.node);
        if (!tag) return none();
        return PyRef::steal(PyUnicode_DecodeUTF8(tag->data(), static_cast<Py_ssize_t>(tag->size()), nullptr));
    });
}

PyObject* node_get_source_target(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) {
        if (!n.node->source) return none();
        return optional_text(n.node->source->target);
    });
}

PyObject* node_get_is_secret(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) { return boolean(provenance_tag(*n.node) == "!secret"); });
}

PyObject* node_get_is_env_var(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) { return boolean(provenance_tag(*n.node) == "!env_var"); });
}

PyObject* node_get_is_include(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) {
        auto tag = provenance_tag(*n.node);
        bool include = false;
        for (std::string_view name : kIncludeTags) include = include || tag == name;
        return boolean(include);
    });
}

PyObject* node_get_is_alias(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) { return boolean(n.node->is(NodeType::Alias)); });
}

PyObject* node_get_target(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) -> PyRef {
        if (!n.node->is(NodeType::Alias)) return none();
        AnchorTable anchors = n.read.anchor_table();
        const YamlNode* definition = anchors.definition(*n.node);
        if (!definition) return none();
        const std::uint32_t index = n.read.handle->document_index;
        auto path = path_to_node(n.read.payload->documents[index], definition);
        if (!path) return none();
        return make_node(n.read.handle->document, index, std::move(*path));
    });
}

PyObject* node_get_aliases(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) -> PyRef {
        PyRef list = PyRef::steal(PyList_New(0));
        if (!list || !n.node->anchor) return list;
        AnchorTable anchors = n.read.anchor_table();
        const std::uint32_t index = n.read.handle->document_index;
        const auto paths = find_alias_paths(n.read.payload->documents[index], n.node, anchors.bindings());
        for (const NodePath& path : paths) {
            PyRef cursor = make_node(n.read.handle->document, index, path);
            if (!cursor || PyList_Append(list.get(), cursor.get()) < 0) return PyRef();
        }
        return list;
    });
}

// ---- Editing: not built yet. ----

int not_built_setter(const char* member) {
    PyErr_Format(PyExc_NotImplementedError, messages::kNodeEditNotBuilt, member);
    return -1;
}

int node_set_value(PyObject*, PyObject*, void*) {
    return guarded([] { return not_built_setter("value"); });
}
int node_set_comment(PyObject*, PyObject*, void*) {
    return guarded([] { return not_built_setter("comment"); });
}
int node_set_comment_before(PyObject*, PyObject*, void*) {
    return guarded([] { return not_built_setter("comment_before"); });
}
int node_set_comment_after(PyObject*, PyObject*, void*) {
    return guarded([] { return not_built_setter("comment_after"); });
}
int node_set_anchor(PyObject*, PyObject*, void*) {
    return guarded([] { return not_built_setter("anchor"); });
}

constexpr std::array<const char*, 1> kMakeAliasNames = {"name"};
constexpr Signature kMakeAliasSignature{
    .function = "make_alias", .names = kMakeAliasNames, .positional = 1, .required = 1};

PyObject* node_make_alias(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyRef {
        std::array<PyObject*, 1> bound{};
        if (!bind_arguments(kMakeAliasSignature, args, nargs, kwnames, bound)) return PyRef();
        not_built_setter("make_alias()");
        return PyRef();
    });
}

PyObject* node_detach(PyObject*, PyObject*) {
    return guarded([&]() -> PyRef {
        not_built_setter("detach()");
        return PyRef();
    });
}

// ---- Slots. ----

PyObject* node_getitem(PyObject* self, PyObject* key) {
    return guarded([&]() -> PyRef {
        auto n = read_node(self, true);
        if (!n) return PyRef();
        const HandleRead& read = n->read;
        AnchorTable anchors = read.anchor_table();
        const HandleTarget base =
            follow_alias(*read.payload, read.handle->document_index, *n->node, read.handle->path, anchors);
        // Raw key text: an integer is always a sequence position.
        auto segment = key_to_segment(key);
        if (!segment) return PyRef();
        if (!step_path(*base.node, *segment)) {
            raise_key_error_for(*base.node, key);
            return PyRef();
        }
        NodePath path = base.path;
        path.push_back(std::move(*segment));
        return make_node(read.handle->document, read.handle->document_index, std::move(path));
    });
}

int node_contains(PyObject* self, PyObject* key) {
    return guarded([&]() -> int {
        auto n = read_node(self);
        if (!n) return -1;
        const HandleRead& read = n->read;
        AnchorTable anchors = read.anchor_table();
        const HandleTarget base =
            follow_alias(*read.payload, read.handle->document_index, *n->node, read.handle->path, anchors);
        return has_key_text(*base.node, key) ? 1 : 0;
    });
}

PyObject* node_repr(PyObject* self) {
    return guarded([&]() -> PyRef {
        auto read = borrow_for_reading(self, false);
        if (!read) return PyRef();
        const YamlNode* node = read->resolve();
        if (!node) return PyRef::steal(PyUnicode_FromString(messages::kNodeReprStale));
        return PyRef::steal(PyUnicode_FromFormat(messages::kNodeRepr, kind_name(*node)));
    });
}

PyMethodDef node_methods[] = {
    {"range", as_cfunction(node_range), METH_NOARGS, kRangeDoc},
    {"make_alias", as_cfunction(node_make_alias), METH_FASTCALL | METH_KEYWORDS, kMakeAliasDoc},
    {"detach", as_cfunction(node_detach), METH_NOARGS, kDetachDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef node_getset[] = {
    {"value", node_get_value, node_set_value, "The node's value as plain Python objects.", nullptr},
    {"line", node_get_line, nullptr, "The 1-based line where the node starts.", nullptr},
    {"column", node_get_column, nullptr, "The 1-based column where the node starts.", nullptr},
    {"offset", node_get_offset, nullptr, "The 0-based byte offset where the node starts.", nullptr},
    {"end_offset", node_get_end_offset, nullptr, "The 0-based byte offset just past the node.", nullptr},
    {"file", node_get_file, nullptr, "The path of the file the node was read from, or None.", nullptr},
    {"comment", node_get_comment, node_set_comment, "The inline comment after the node, without `#`, or None.",
     nullptr},
    {"comment_before", node_get_comment_before, node_set_comment_before,
     "The comment lines above the node (above its key, for a mapping value), or None.", nullptr},
    {"comment_after", node_get_comment_after, node_set_comment_after,
     "The comment lines after the node's content, or None.", nullptr},
    {"style", node_get_style, nullptr,
     "How the node is written: plain, single, double, literal, folded, block, flow, alias or null.", nullptr},
    {"anchor", node_get_anchor, node_set_anchor, "The node's anchor name, without `&`, or None.", nullptr},
    {"tag", node_get_tag, nullptr, "The node's tag as written, or None.", nullptr},
    {"source_tag", node_get_source_tag, nullptr,
     "The directive tag that produced the node, or its own local tag, or None.", nullptr},
    {"source_target", node_get_source_target, nullptr, "The argument of the directive that produced the node, or None.",
     nullptr},
    {"is_secret", node_get_is_secret, nullptr, "The node comes from, or is, a `!secret` directive.", nullptr},
    {"is_env_var", node_get_is_env_var, nullptr, "The node comes from, or is, an `!env_var` directive.", nullptr},
    {"is_include", node_get_is_include, nullptr, "The node comes from, or is, one of the include directives.", nullptr},
    {"is_alias", node_get_is_alias, nullptr, "The node is an alias (`*name`).", nullptr},
    {"target", node_get_target, nullptr, "For an alias, the cursor on the node it refers to; else None.", nullptr},
    {"aliases", node_get_aliases, nullptr, "The cursors on the aliases that refer to this node.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot node_slots[] = {
    {Py_tp_doc, const_cast<char*>(kNodeDoc)},
    {Py_tp_dealloc, reinterpret_cast<void*>(handle_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(handle_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(handle_clear)},
    {Py_tp_repr, reinterpret_cast<void*>(node_repr)},
    {Py_tp_methods, node_methods},
    {Py_tp_getset, node_getset},
    {Py_mp_subscript, reinterpret_cast<void*>(node_getitem)},
    {Py_sq_contains, reinterpret_cast<void*>(node_contains)},
    {0, nullptr},
};

PyType_Spec node_spec = {
    .name = "builtins.OstrelNode",
    .basicsize = static_cast<int>(sizeof(HandleObject)),
    .itemsize = 0,
    .flags = kHandleTypeFlags,
    .slots = node_slots,
};

}  // namespace

PyTypeObject* node_type() { return lazy_type(node_type_cell, node_spec, nullptr, "OstrelNode"); }

}  // namespace ostrel::ffi
