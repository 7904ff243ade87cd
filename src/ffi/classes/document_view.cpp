/*
 * Implements the Python type OstrelDocumentView, a proxy that addresses one node of a round-trip
 * document by document index and path. Each reading slot takes its borrows through read_view or
 * borrow_for_reading and walks the path from the root again. Keys, length, containment, walk and
 * item access then follow an alias to what it stands for, while unwrap, range and to_yaml work on
 * the node as reached. Assignment and deletion take both borrows exclusively and pass the path to
 * edit_item. The type object is built from its spec on the first call to document_view_type.
 */
#include <array>

#include "ffi/arguments.hpp"
#include "ffi/classes/edits.hpp"
#include "ffi/classes/handle_slots.hpp"
#include "ffi/classes/handles.hpp"
#include "ffi/convert/leaf_walk.hpp"
#include "ffi/messages.hpp"
#include "ffi/runtime/ordinary_failure.hpp"
#include "roundtrip/node_document.hpp"

namespace ostrel::ffi {

namespace {

// Holds the type object once lazy_type has made it; constinit makes it constant-initialised, so it
// is ready before any module code runs.
constinit LazyObject document_view_type_cell;

constexpr const char kDocumentViewDoc[] = "A live proxy onto a nested node of a [`OstrelDocument`], addressed by path.";

// The text before "\n--\n\n" is the signature that the interpreter exposes as __text_signature__;
// the rest is the docstring.
constexpr const char kGetDoc[] =
    "get($self, key, default)\n--\n\n"
    "The item `key` of the mapping or sequence, or `default` (None when None) when\n"
    "the access fails.";
constexpr const char kKeysDoc[] =
    "keys($self)\n--\n\n"
    "The keys of the mapping, as a list: each distinct key once, in the order of\n"
    "its first appearance.";
constexpr const char kNodeDoc[] = "The [`OstrelNode`] cursor on this view's node.";
constexpr const char kUnwrapDoc[] =
    "unwrap($self)\n--\n\n"
    "The node as plain Python objects (a resolved snapshot, not a live view).";
constexpr const char kToDictDoc[] =
    "to_dict($self)\n--\n\n"
    "The node as plain Python objects; the same as `unwrap()`.";
constexpr const char kRangeDoc[] =
    "range($self)\n--\n\n"
    "The 1-based source range `(start_line, start_col, end_line, end_col)` of the node.";
constexpr const char kWalkDoc[] =
    "walk($self)\n--\n\n"
    "Every scalar leaf below the node as ``(path, value)`` pairs, ``path`` being the\n"
    "tuple of keys and indexes that leads to it from this view.";
constexpr const char kToYamlDoc[] =
    "to_yaml($self)\n--\n\n"
    "The node written as a YAML document of its own, as bytes.\n\n"
    "An alias whose anchor lies outside the node is written as a copy of what it\n"
    "stands for; ValueError (\"alias expansion too large\") when those copies would\n"
    "add more than 1,000,000 nodes to the document's own or follow more than 100\n"
    "aliases inside one another.";

// Reading operations: the view shared (RuntimeError when refused), then the
// document (the panic exception), and the node the path leads to now.
struct ViewRead {
    // The view's and document's shared borrows, held for as long as the ViewRead lives; `node` may
    // be used only while they are held.
    HandleRead read;
    // The node the path reached on this call, before any alias is followed.
    const YamlNode* node;
};

// Gives nullopt with the exception already set when a borrow is refused or the path no longer
// leads to a node; handle_panics is passed through unchanged to borrow_for_reading.
std::optional<ViewRead> read_view(PyObject* self, bool handle_panics = false) {
    auto read = borrow_for_reading(self, handle_panics);
    if (!read) return std::nullopt;
    const YamlNode* node = resolve_or_raise(*read, messages::kStaleView);
    if (!node) return std::nullopt;
    // Moving `read` into the result keeps both borrows held while the caller uses `node`.
    return ViewRead{std::move(*read), node};
}

// Item access on the view's node (on what it stands for, for an alias).
PyRef item(const HandleRead& read, const YamlNode& node, PyObject* key) {
    // follow_alias yields the node and the path that item access goes on from; lookup_child builds
    // the child from them using the document's conversion settings.
    AnchorTable anchors = read.anchor_table();
    const HandleTarget target =
        follow_alias(*read.payload, read.handle->document_index, node, read.handle->path, anchors);
    return lookup_child(read.handle->document, read.handle->document_index, target.path, *target.node, key,
                        conversion_for(*read.payload, anchors));
}

// Both `key` and `default` must be given, by position or by keyword.
constexpr std::array<const char*, 2> kGetNames = {"key", "default"};
constexpr Signature kGetSignature{.function = "get", .names = kGetNames, .positional = 2, .required = 2};

PyObject* view_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyRef {
        // Filled in the order of kGetNames: key first, then default.
        std::array<PyObject*, 2> bound{};
        if (!bind_arguments(kGetSignature, args, nargs, kwnames, bound)) return PyRef();
        // A refused borrow is the panic exception, which is not caught here.
        auto read = borrow_for_reading(self, true);
        const YamlNode* node = read->resolve();
        PyRef result = node ? item(*read, *node, bound[0]) : PyRef();
        // A result, or a failure that clear_ordinary_failure does not clear, is returned as it is;
        // otherwise the failed access yields a new reference to `default`.
        if (result || !clear_ordinary_failure()) return result;
        return PyRef::borrow(bound[1]);
    });
}

// Only a mapping, reached after following an alias, has keys; a sequence or scalar raises
// TypeError with kNotAMapping.
PyObject* view_keys(PyObject* self, PyObject*) {
    return guarded([&]() -> PyRef {
        auto view = read_view(self);
        if (!view) return PyRef();
        const HandleRead& read = view->read;
        AnchorTable anchors = read.anchor_table();
        const HandleTarget target =
            follow_alias(*read.payload, read.handle->document_index, *view->node, read.handle->path, anchors);
        if (!target.node->is(NodeType::Mapping)) {
            PyErr_SetString(PyExc_TypeError, messages::kNotAMapping);
            return PyRef();
        }
        return mapping_keys_list(target.node->pairs(), conversion_for(*read.payload, anchors));
    });
}

PyObject* view_get_node(PyObject* self, void*) {
    return guarded([&]() -> PyRef {
        // The path is copied, not walked: a stale view gives a stale cursor.
        HandleObject* handle = as_handle(self);
        // Only the view's own borrow is taken, because the document is not read here.
        auto borrow = SharedBorrow::take(handle->borrow);
        if (!borrow) return PyRef();
        return make_node(handle->document, handle->document_index, handle->path);
    });
}

// Converts the node as reached, with no alias followed at the top; the cache and anchor table last
// for this one conversion only.
PyObject* view_unwrap(PyObject* self, PyObject*) {
    return guarded([&]() -> PyRef {
        auto view = read_view(self);
        if (!view) return PyRef();
        AnchorTable anchors = view->read.anchor_table();
        AnchorObjectCache cache;
        return node_to_python(*view->node, conversion_for(*view->read.payload, anchors), cache);
    });
}

// Reads the range from the reached node itself, so an alias reports its own position, not that of
// its anchor.
PyObject* view_range(PyObject* self, PyObject*) {
    return guarded([&]() -> PyRef {
        auto view = read_view(self);
        if (!view) return PyRef();
        return range_tuple(*view->node);
    });
}

// Leaves are collected from the alias target, but the paths they carry start at this view's node.
PyObject* view_walk(PyObject* self, PyObject*) {
    return guarded([&]() -> PyRef {
        auto view = read_view(self);
        if (!view) return PyRef();
        const HandleRead& read = view->read;
        AnchorTable anchors = read.anchor_table();
        const HandleTarget target =
            follow_alias(*read.payload, read.handle->document_index, *view->node, read.handle->path, anchors);
        return walk_leaves(*target.node, conversion_for(*read.payload, anchors));
    });
}

// The anchor table lets render_node_document write out aliases whose anchors lie outside the node;
// an empty result means the expansion limits were hit.
PyObject* view_to_yaml(PyObject* self, PyObject*) {
    return guarded([&]() -> PyRef {
        auto view = read_view(self);
        if (!view) return PyRef();
        AnchorTable anchors = view->read.anchor_table();
        // The payload's null_style decides how nulls are written in the output.
        const auto written = render_node_document(*view->node, anchors, view->read.payload->null_style);
        if (!written) {
            PyErr_SetString(PyExc_ValueError, messages::kAliasExpansionTooLarge);
            return PyRef();
        }
        // The rendered text is copied into a new bytes object.
        return PyRef::steal(PyBytes_FromStringAndSize(written->data(), static_cast<Py_ssize_t>(written->size())));
    });
}

// Serves both len() slots: a sequence gives its item count, a mapping its count of distinct keys,
// and any other node 1. Failure returns -1 with the exception set.
Py_ssize_t view_len(PyObject* self) {
    return guarded([&]() -> Py_ssize_t {
        auto view = read_view(self);
        if (!view) return -1;
        const HandleRead& read = view->read;
        AnchorTable anchors = read.anchor_table();
        const HandleTarget target =
            follow_alias(*read.payload, read.handle->document_index, *view->node, read.handle->path, anchors);
        if (target.node->is(NodeType::Sequence)) return static_cast<Py_ssize_t>(target.node->items().size());
        if (!target.node->is(NodeType::Mapping)) return 1;
        // Duplicate keys count once, as distinct_key_count compares them with the document's
        // conversion settings.
        return distinct_key_count(*target.node, conversion_for(*read.payload, anchors));
    });
}

PyObject* view_getitem(PyObject* self, PyObject* key) {
    return guarded([&]() -> PyRef {
        // Like `get`, this passes true for handle_panics; errors from the lookup itself propagate
        // to the caller.
        auto view = read_view(self, true);
        if (!view) return PyRef();
        return item(view->read, *view->node, key);
    });
}

int view_contains(PyObject* self, PyObject* key) {
    return guarded([&]() -> int {
        auto view = read_view(self);
        if (!view) return -1;
        const HandleRead& read = view->read;
        AnchorTable anchors = read.anchor_table();
        const HandleTarget target =
            follow_alias(*read.payload, read.handle->document_index, *view->node, read.handle->path, anchors);
        // The int result is returned directly as the sq_contains answer, where -1 signals an
        // error.
        return has_key_text(*target.node, key, anchors);
    });
}

PyObject* view_repr(PyObject* self) {
    return guarded([&]() -> PyRef {
        // repr_during_edit answers first: a string, or an exception it raised, is returned
        // unchanged.
        if (PyRef within = repr_during_edit(self); within || PyErr_Occurred()) return within;
        auto read = borrow_for_reading(self, false);
        if (!read) return PyRef();
        const YamlNode* node = read->resolve();
        // A stale view gives fixed text instead of an error, so repr still works after the node is
        // gone.
        if (!node) return PyRef::steal(PyUnicode_FromString(messages::kViewReprStale));
        return PyRef::steal(PyUnicode_FromFormat(messages::kViewRepr, kind_name(*node)));
    });
}

// Receives `value` nullptr for `del view[key]`. The view's borrow is taken first, where a refusal
// returns -1; the document's borrow follows, where a refusal raises the panic exception. Both stay
// held until edit_item returns, so Python code run during conversion cannot read or edit the
// trees.
int view_ass_subscript(PyObject* self, PyObject* key, PyObject* value) {
    return guarded([&]() -> int {
        HandleObject* handle = as_handle(self);
        auto borrow = ExclusiveBorrow::take(handle->borrow);
        if (!borrow) return -1;
        auto document_borrow = ExclusiveBorrow::take_or_panic(as_document(handle->document)->borrow);
        return edit_item(payload_of(handle->document), handle->document_index, handle->path, key, value,
                         messages::kStaleView)
                   ? 0
                   : -1;
    });
}

// `to_dict` and `unwrap` share one function.
PyMethodDef view_methods[] = {
    {"get", as_cfunction(view_get), METH_FASTCALL | METH_KEYWORDS, kGetDoc},
    {"keys", as_cfunction(view_keys), METH_NOARGS, kKeysDoc},
    {"unwrap", as_cfunction(view_unwrap), METH_NOARGS, kUnwrapDoc},
    {"to_dict", as_cfunction(view_unwrap), METH_NOARGS, kToDictDoc},
    {"range", as_cfunction(view_range), METH_NOARGS, kRangeDoc},
    {"walk", as_cfunction(view_walk), METH_NOARGS, kWalkDoc},
    {"to_yaml", as_cfunction(view_to_yaml), METH_NOARGS, kToYamlDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef view_getset[] = {
    {"node", view_get_node, nullptr, kNodeDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// view_len fills both the mapping and the sequence length slots, so either protocol reaches the
// same count.
PyType_Slot document_view_slots[] = {
    {Py_tp_doc, const_cast<char*>(kDocumentViewDoc)},
    {Py_tp_dealloc, reinterpret_cast<void*>(handle_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(handle_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(handle_clear)},
    {Py_tp_repr, reinterpret_cast<void*>(view_repr)},
    {Py_tp_methods, view_methods},
    {Py_tp_getset, view_getset},
    {Py_mp_length, reinterpret_cast<void*>(view_len)},
    {Py_sq_length, reinterpret_cast<void*>(view_len)},
    {Py_mp_subscript, reinterpret_cast<void*>(view_getitem)},
    {Py_mp_ass_subscript, reinterpret_cast<void*>(view_ass_subscript)},
    {Py_sq_contains, reinterpret_cast<void*>(view_contains)},
    {0, nullptr},
};

PyType_Spec document_view_spec = {
    .name = "builtins.OstrelDocumentView",
    .basicsize = static_cast<int>(sizeof(HandleObject)),
    .itemsize = 0,
    .flags = kHandleTypeFlags,
    .slots = document_view_slots,
};

}  // namespace

// The first call builds the type from document_view_spec; later calls return the cached object.
PyTypeObject* document_view_type() {
    return lazy_type(document_view_type_cell, document_view_spec, nullptr, "OstrelDocumentView");
}

}  // namespace ostrel::ffi
