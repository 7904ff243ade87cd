#include "ffi/classes/document.hpp"

#include <array>
#include <memory>

#include "ffi/arguments.hpp"
#include "ffi/classes/type_support.hpp"
#include "ffi/convert/key_cache.hpp"
#include "ffi/convert/node_to_python.hpp"
#include "ffi/messages.hpp"
#include "ffi/runtime/entry.hpp"
#include "ffi/runtime/interpreter_stack.hpp"
#include "nodes/anchor_table.hpp"
#include "roundtrip/roundtrip_writer.hpp"

namespace ostrel::ffi {

namespace {

constinit LazyObject document_type_cell;

constexpr const char kDocumentDoc[] =
    "A structure-preserving YAML document returned by `loads(..., OPT_ROUND_TRIP)`.\n\n"
    "Holds the rich AST (comments, styles, anchors, include boundaries) and, when\n"
    "loaded with includes, the `file_id` \u2192 source-path map used for write-back.";

constexpr const char kGetDoc[] =
    "get($self, key, default)\n--\n\n"
    "Item access with `key`, or `default` (None when None) when the access fails.";
constexpr const char kKeysDoc[] =
    "keys($self)\n--\n\n"
    "The keys of a single mapping document, as a list: each distinct key once, in\n"
    "the order of its first appearance.";
constexpr const char kToYamlDoc[] =
    "to_yaml($self)\n--\n\n"
    "Serialize the document back to YAML bytes, preserving structure.\n\n"
    "An unedited document gives back the bytes it was loaded from (decoded to\n"
    "UTF-8); once any node was changed, the whole stream is written anew from the\n"
    "tree, keeping comments, blank lines, styles, anchors and tags.";
constexpr const char kSetOriginDoc[] =
    "set_origin($self, path)\n--\n\n"
    "Record the path this document was loaded from (used by `save`).";
constexpr const char kOriginDoc[] = "The path this document was loaded from, if any.";
constexpr const char kSaveDoc[] =
    "save($self, path=None)\n--\n\n"
    "Write the document back to disk, saving **only the changed files**.";
constexpr const char kRangeDoc[] =
    "range($self)\n--\n\n"
    "The 1-based source range `(start_line, start_col, end_line, end_col)` of\n"
    "the first document's root node, or None when there are no documents.";
constexpr const char kNodeDoc[] =
    "The root [`OstrelNode`] cursor: a metadata-bearing handle from which any node\n"
    "of the first document is reached by indexing.";
constexpr const char kAnchorsDoc[] =
    "A mapping of every anchor name (`&name`) to the [`OstrelNode`] that defines it,\n"
    "in the first document.";
constexpr const char kToDictDoc[] =
    "to_dict($self)\n--\n\n"
    "Return the document as plain Python objects (a resolved snapshot).\n\n"
    "One document gives its value; several (or none) give a list of them.";
constexpr const char kWalkDoc[] =
    "walk($self)\n--\n\n"
    "Walk every scalar leaf, yielding ``(path, value)`` pairs where ``path``\n"
    "is the tuple of keys and indexes that leads to it from the first document's root.";
constexpr const char kLocateDoc[] =
    "locate($self, path)\n--\n\n"
    "Resolve a data path to the [`OstrelNode`] at that location, scalar leaves\n"
    "included; None when the path does not resolve.";

DocumentPayload& payload_of(PyObject* self) { return *as_document(self)->payload; }

// What needs the handle classes or the editing and saving code, which are
// not built yet.
PyRef not_built(const char* member) {
    PyErr_Format(PyExc_NotImplementedError, messages::kDocumentMemberNotBuilt, member);
    return PyRef();
}

void document_dealloc(PyObject* self) {
    guarded([&] {
        // The trees are freed without recursion, whatever their depth.
        delete std::exchange(as_document(self)->payload, nullptr);
        dealloc_plain_instance(self);
    });
}

NodeConversion conversion_for(const DocumentPayload& payload, const AnchorTable& anchors) {
    return NodeConversion{.mode = payload.resolver_mode, .timestamps = payload.timestamps, .anchors = &anchors};
}

// ---- Members. ----

constexpr std::array<const char*, 2> kGetNames = {"key", "default"};
constexpr Signature kGetSignature{.function = "get", .names = kGetNames, .positional = 2, .required = 2};

PyObject* document_get(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyRef {
        std::array<PyObject*, 2> bound{};
        if (!bind_arguments(kGetSignature, args, nargs, kwnames, bound)) return PyRef();
        return not_built("get()");
    });
}

PyObject* document_keys(PyObject* self, PyObject*) {
    return guarded([&]() -> PyRef {
        auto borrow = SharedBorrow::take(as_document(self)->borrow);
        if (!borrow) return PyRef();
        const DocumentPayload& payload = payload_of(self);
        if (payload.documents.size() != 1) {
            PyErr_SetString(PyExc_TypeError, messages::kKeysNeedOneMapping);
            return PyRef();
        }
        const YamlNode& root = payload.documents.front();
        if (!root.is(NodeType::Mapping)) {
            PyErr_SetString(PyExc_TypeError, messages::kNotAMapping);
            return PyRef();
        }
        const AnchorTable anchors = build_anchor_table(payload.documents);
        return mapping_keys_list(root.pairs(), conversion_for(payload, anchors));
    });
}

PyObject* document_to_yaml(PyObject* self, PyObject*) {
    return guarded([&]() -> PyRef {
        auto borrow = SharedBorrow::take(as_document(self)->borrow);
        if (!borrow) return PyRef();
        return document_yaml_bytes(payload_of(self));
    });
}

constexpr std::array<const char*, 1> kPathNames = {"path"};
constexpr Signature kSetOriginSignature{.function = "set_origin", .names = kPathNames, .positional = 1, .required = 1};
constexpr Signature kSaveSignature{.function = "save", .names = kPathNames, .positional = 1, .required = 0};
constexpr Signature kLocateSignature{.function = "locate", .names = kPathNames, .positional = 1, .required = 1};

PyObject* document_set_origin(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyRef {
        std::array<PyObject*, 1> bound{};
        if (!bind_arguments(kSetOriginSignature, args, nargs, kwnames, bound)) return PyRef();
        std::optional<std::string> path = with_argument_note("path", [&]() -> std::optional<std::string> {
            if (!PyUnicode_Check(bound[0])) {
                PyErr_Format(PyExc_TypeError, messages::kNotAStr, Py_TYPE(bound[0])->tp_name);
                return std::nullopt;
            }
            Py_ssize_t size = 0;
            const char* utf8 = PyUnicode_AsUTF8AndSize(bound[0], &size);
            if (!utf8) return std::nullopt;
            return std::string(utf8, static_cast<std::size_t>(size));
        });
        if (!path) return PyRef();
        auto borrow = ExclusiveBorrow::take(as_document(self)->borrow);
        if (!borrow) return PyRef();
        payload_of(self).origin = std::move(*path);
        return none();
    });
}

PyObject* document_get_origin(PyObject* self, void*) {
    return guarded([&]() -> PyRef {
        auto borrow = SharedBorrow::take(as_document(self)->borrow);
        if (!borrow) return PyRef();
        const auto& origin = payload_of(self).origin;
        if (!origin) return none();
        return PyRef::steal(PyUnicode_DecodeUTF8(origin->data(), static_cast<Py_ssize_t>(origin->size()), nullptr));
    });
}

PyObject* document_save(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyRef {
        std::array<PyObject*, 1> bound{};
        if (!bind_arguments(kSaveSignature, args, nargs, kwnames, bound)) return PyRef();
        PyErr_SetString(PyExc_NotImplementedError, messages::kSaveNotBuilt);
        return PyRef();
    });
}

PyObject* document_range(PyObject* self, PyObject*) {
    return guarded([&]() -> PyRef {
        auto borrow = SharedBorrow::take(as_document(self)->borrow);
        if (!borrow) return PyRef();
        const DocumentPayload& payload = payload_of(self);
        if (payload.documents.empty()) return none();
        const YamlNode& root = payload.documents.front();
        auto one_based = [](std::uint32_t v) { return static_cast<unsigned long long>(v) + 1; };
        return PyRef::steal(Py_BuildValue("(KKKK)", one_based(root.span.line), one_based(root.span.column),
                                          one_based(root.end_line), one_based(root.end_column)));
    });
}

PyObject* document_get_node(PyObject*, void*) {
    return guarded([&]() -> PyRef { return not_built("node"); });
}

PyObject* document_get_anchors(PyObject*, void*) {
    return guarded([&]() -> PyRef { return not_built("anchors"); });
}

PyObject* document_to_dict(PyObject* self, PyObject*) {
    return guarded([&]() -> PyRef {
        auto borrow = SharedBorrow::take(as_document(self)->borrow);
        if (!borrow) return PyRef();
        return document_to_python(payload_of(self));
    });
}

PyObject* document_walk(PyObject*, PyObject*) {
    return guarded([&]() -> PyRef { return not_built("walk()"); });
}

PyObject* document_locate(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyRef {
        std::array<PyObject*, 1> bound{};
        if (!bind_arguments(kLocateSignature, args, nargs, kwnames, bound)) return PyRef();
        return not_built("locate()");
    });
}

// ---- Slots. ----

PyObject* document_repr(PyObject* self) {
    return guarded([&]() -> PyRef {
        auto borrow = SharedBorrow::take(as_document(self)->borrow);
        if (!borrow) return PyRef();
        return PyRef::steal(PyUnicode_FromFormat(messages::kDocumentRepr, payload_of(self).documents.size()));
    });
}

Py_ssize_t document_len(PyObject* self) {
    return guarded([&]() -> Py_ssize_t {
        auto borrow = SharedBorrow::take(as_document(self)->borrow);
        if (!borrow) return -1;
        const DocumentPayload& payload = payload_of(self);
        if (payload.documents.size() != 1) return static_cast<Py_ssize_t>(payload.documents.size());
        const YamlNode& root = payload.documents.front();
        if (root.is(NodeType::Sequence)) return static_cast<Py_ssize_t>(root.items().size());
        if (!root.is(NodeType::Mapping)) return 1;
        // Distinct keys, as keys() lists them.
        const AnchorTable anchors = build_anchor_table(std::span<const YamlNode>(&root, 1));
        // The keys are freed within the interpreter's reserve: they may be
        // deep lists.
        return with_interpreter_stack([&]() -> Py_ssize_t {
            PyRef keys = mapping_keys_list(root.pairs(), conversion_for(payload, anchors));
            return keys ? PyList_GET_SIZE(keys.get()) : -1;
        });
    });
}

PyObject* document_getitem(PyObject*, PyObject*) {
    return guarded([&]() -> PyRef { return not_built("__getitem__"); });
}

int document_contains(PyObject*, PyObject*) {
    return guarded([&]() -> int {
        not_built("__contains__");
        return -1;
    });
}

int document_ass_subscript(PyObject*, PyObject*, PyObject* value) {
    return guarded([&]() -> int {
        PyErr_Format(PyExc_NotImplementedError, messages::kDocumentEditNotBuilt, value ? "assignment" : "deletion");
        return -1;
    });
}

PyMethodDef document_methods[] = {
    {"get", as_cfunction(document_get), METH_FASTCALL | METH_KEYWORDS, kGetDoc},
    {"keys", as_cfunction(document_keys), METH_NOARGS, kKeysDoc},
    {"to_yaml", as_cfunction(document_to_yaml), METH_NOARGS, kToYamlDoc},
    {"set_origin", as_cfunction(document_set_origin), METH_FASTCALL | METH_KEYWORDS, kSetOriginDoc},
    {"save", as_cfunction(document_save), METH_FASTCALL | METH_KEYWORDS, kSaveDoc},
    {"range", as_cfunction(document_range), METH_NOARGS, kRangeDoc},
    {"to_dict", as_cfunction(document_to_dict), METH_NOARGS, kToDictDoc},
    {"walk", as_cfunction(document_walk), METH_NOARGS, kWalkDoc},
    {"locate", as_cfunction(document_locate), METH_FASTCALL | METH_KEYWORDS, kLocateDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef document_getset[] = {
    {"origin", document_get_origin, nullptr, kOriginDoc, nullptr},
    {"node", document_get_node, nullptr, kNodeDoc, nullptr},
    {"anchors", document_get_anchors, nullptr, kAnchorsDoc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyType_Slot document_slots[] = {
    {Py_tp_doc, const_cast<char*>(kDocumentDoc)},
    {Py_tp_dealloc, reinterpret_cast<void*>(document_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(document_repr)},
    {Py_tp_methods, document_methods},
    {Py_tp_getset, document_getset},
    {Py_mp_length, reinterpret_cast<void*>(document_len)},
    {Py_sq_length, reinterpret_cast<void*>(document_len)},
    {Py_mp_subscript, reinterpret_cast<void*>(document_getitem)},
    {Py_mp_ass_subscript, reinterpret_cast<void*>(document_ass_subscript)},
    {Py_sq_contains, reinterpret_cast<void*>(document_contains)},
    {0, nullptr},
};

PyType_Spec document_spec = {
    .name = "builtins.OstrelDocument",
    .basicsize = static_cast<int>(sizeof(DocumentObject)),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    .slots = document_slots,
};

}  // namespace

PyTypeObject* document_type() { return lazy_type(document_type_cell, document_spec, nullptr, "OstrelDocument"); }

PyRef make_document(DocumentPayload&& payload) {
    auto owned = std::make_unique<DocumentPayload>(std::move(payload));
    PyTypeObject* type = document_type();
    PyRef self = PyRef::steal(type->tp_alloc(type, 0));
    if (!self) return self;
    as_document(self.get())->borrow = BorrowFlag();
    as_document(self.get())->payload = owned.release();
    return self;
}

PyRef document_yaml_bytes(const DocumentPayload& payload) {
    // Unedited: one copy of the loaded text, straight into the bytes object.
    if (auto text = unedited_text(payload)) {
        return PyRef::steal(PyBytes_FromStringAndSize(text->data(), static_cast<Py_ssize_t>(text->size())));
    }
    const ByteBuffer written = render_documents(payload);
    return PyRef::steal(PyBytes_FromStringAndSize(written.data(), static_cast<Py_ssize_t>(written.size())));
}

PyRef document_to_python(const DocumentPayload& payload) {
    // Within the interpreter's reserve: on a failure the values made so far,
    // and the anchors' objects, are freed in there.
    return with_interpreter_stack([&]() -> PyRef {
        const AnchorTable anchors = build_anchor_table(payload.documents);
        const NodeConversion conversion = conversion_for(payload, anchors);
        if (payload.documents.size() == 1) {
            AnchorObjectCache cache;
            return node_to_python(payload.documents.front(), conversion, cache);
        }
        PyRef list = PyRef::steal(PyList_New(0));
        if (!list) return list;
        for (const YamlNode& root : payload.documents) {
            AnchorObjectCache cache;
            PyRef value = node_to_python(root, conversion, cache);
            if (!value || PyList_Append(list.get(), value.get()) < 0) return PyRef();
        }
        return list;
    });
}

}  // namespace ostrel::ffi
