/*
 * Defines the Python document type, which owns a heap `DocumentPayload` of parsed YAML documents.
 * It offers item access, keys, length, membership, serialization, saving, locating and cursors.
 * Every entry point runs inside `guarded` and takes a shared or exclusive borrow on the object's
 * flag before it touches the payload. A stream of exactly one document is addressed through that
 * document's root; any other stream is addressed by document index. Reads convert nodes with
 * `conversion_for` and the document's anchor table, while edits go through `edit_item` or
 * `edit_document`. Python cannot instantiate the type: objects come only from `make_document`, and
 * `document_dealloc` frees the payload.
 */
#include "ffi/classes/document.hpp"

#include <array>
#include <memory>

#include "common/fill_message.hpp"
#include "directives/include_writeback.hpp"
#include "ffi/arguments.hpp"
#include "ffi/classes/edits.hpp"
#include "ffi/classes/handles.hpp"
#include "ffi/convert/leaf_walk.hpp"
#include "ffi/convert/node_to_python.hpp"
#include "ffi/directive_errors.hpp"
#include "ffi/errors.hpp"
#include "ffi/messages.hpp"
#include "ffi/runtime/entry.hpp"
#include "ffi/runtime/interpreter_stack.hpp"
#include "ffi/runtime/ordinary_failure.hpp"
#include "ffi/values/type_support.hpp"
#include "nodes/anchor_table.hpp"
#include "nodes/node_path.hpp"
#include "roundtrip/atomic_file.hpp"
#include "roundtrip/document_paths.hpp"
#include "roundtrip/include_texts.hpp"
#include "roundtrip/roundtrip_writer.hpp"

namespace ostrel::ffi {

namespace {

// Caches the type object that `document_type` creates on its first call.
constinit LazyObject document_type_cell;

constexpr const char kDocumentDoc[] =
    "A structure-preserving YAML document returned by `loads(..., OPT_ROUND_TRIP)`.\n\n"
    "Holds the rich AST (comments, styles, anchors, include boundaries) and, when\n"
    "loaded with includes, the `file_id` \u2192 source-path map used for write-back.";

// Each docstring starts with a "name(...)\n--\n\n" header, which CPython reads as the method's
// text signature.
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

void document_dealloc(PyObject* self) {
    guarded([&] {
        // The trees are freed without recursion, whatever their depth.
        delete std::exchange(as_document(self)->payload, nullptr);
        dealloc_plain_instance(self);
    });
}

// Item access on the document: on the root of a single document, else by
// document index (a view for a collection root, else its value). The caller
// holds a shared borrow.
PyRef document_item(PyObject* self, PyObject* key) {
    const DocumentPayload& payload = payload_of(self);
    // Exactly one document: the key applies to its root, so d["x"] reads the root mapping. A
    // stream of zero or several documents is indexed by document number instead.
    if (payload.documents.size() == 1) {
        AnchorTable anchors = payload.anchor_table(0);
        return lookup_child(self, 0, NodePath(), payload.documents.front(), key, conversion_for(payload, anchors));
    }
    // A non-negative integer, whatever its size: beyond the count it is out
    // of range, like any other index.
    unsigned long long index = 0;
    bool is_index = false;
    // A key without `__index__`, such as a str, leaves `is_index` false and ends as KeyError.
    if (PyIndex_Check(key)) {
        PyRef number = PyRef::steal(PyNumber_Index(key));
        if (number) {
            index = PyLong_AsUnsignedLongLong(number.get());
            is_index = !(index == static_cast<unsigned long long>(-1) && PyErr_Occurred());
            // Negative and oversized numbers both raise OverflowError. The comparison with zero
            // separates them. Example: 2**70 becomes index ULLONG_MAX, which gives IndexError
            // below, while -1 gives KeyError.
            if (!is_index && PyErr_ExceptionMatches(PyExc_OverflowError)) {
                PyErr_Clear();
                PyRef zero = PyRef::steal(PyLong_FromLong(0));
                is_index = zero && PyObject_RichCompareBool(number.get(), zero.get(), Py_GT) == 1;
                index = static_cast<unsigned long long>(-1);
            }
        }
        // An error raised by the conversion is passed to `clear_ordinary_failure`. The call ends
        // with that error only when the function reports failure; otherwise the key falls through
        // as a non-index.
        if (!clear_ordinary_failure()) return PyRef();
    }
    if (!is_index) {
        PyErr_SetString(PyExc_KeyError, messages::kMultiDocumentIndex);
        return PyRef();
    }
    // Example: index 2 in a stream of 2 documents raises IndexError.
    if (index >= payload.documents.size()) {
        PyErr_SetString(PyExc_IndexError, messages::kIndexOutOfRange);
        return PyRef();
    }
    const auto i = static_cast<std::uint32_t>(index);
    AnchorTable anchors = payload.anchor_table(i);
    return view_or_value(self, i, NodePath(), payload.documents[i], conversion_for(payload, anchors));
}

// ---- Members. ----

constexpr std::array<const char*, 2> kGetNames = {"key", "default"};
// Both parameters are required, so get("a") without a default raises TypeError.
constexpr Signature kGetSignature{.function = "get", .names = kGetNames, .positional = 2, .required = 2};

PyObject* document_get(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyRef {
        std::array<PyObject*, 2> bound{};
        if (!bind_arguments(kGetSignature, args, nargs, kwnames, bound)) return PyRef();
        // As item access: a refused borrow is the panic exception, which is
        // not caught here.
        auto borrow = SharedBorrow::take_or_panic(as_document(self)->borrow);
        PyRef result = document_item(self, bound[0]);
        // A failed lookup falls back to `default` only when `clear_ordinary_failure` clears the
        // error; any other error propagates. `default` is returned as given, None included.
        if (result || !clear_ordinary_failure()) return result;
        return PyRef::borrow(bound[1]);
    });
}

PyObject* document_keys(PyObject* self, PyObject*) {
    return guarded([&]() -> PyRef {
        // An empty borrow means the flag refused it, and the exception is already set.
        auto borrow = SharedBorrow::take(as_document(self)->borrow);
        if (!borrow) return PyRef();
        const DocumentPayload& payload = payload_of(self);
        // Zero or several documents raise TypeError, because there is no single root to list.
        if (payload.documents.size() != 1) {
            PyErr_SetString(PyExc_TypeError, messages::kKeysNeedOneMapping);
            return PyRef();
        }
        const YamlNode& root = payload.documents.front();
        if (!root.is(NodeType::Mapping)) {
            PyErr_SetString(PyExc_TypeError, messages::kNotAMapping);
            return PyRef();
        }
        AnchorTable anchors = payload.anchor_table(0);
        return mapping_keys_list(root.pairs(), conversion_for(payload, anchors));
    });
}

PyObject* document_to_yaml(PyObject* self, PyObject*) {
    return guarded([&]() -> PyRef {
        auto borrow = SharedBorrow::take(as_document(self)->borrow);
        if (!borrow) return PyRef();
        // The shared borrow stays held through the whole serialization.
        return document_yaml_bytes(payload_of(self));
    });
}

constexpr std::array<const char*, 1> kPathNames = {"path"};
constexpr Signature kSetOriginSignature{.function = "set_origin", .names = kPathNames, .positional = 1, .required = 1};
// No argument is required here, so save() binds a null slot and falls back to the origin.
constexpr Signature kSaveSignature{.function = "save", .names = kPathNames, .positional = 1, .required = 0};
constexpr Signature kLocateSignature{.function = "locate", .names = kPathNames, .positional = 1, .required = 1};

PyObject* document_set_origin(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyRef {
        std::array<PyObject*, 1> bound{};
        if (!bind_arguments(kSetOriginSignature, args, nargs, kwnames, bound)) return PyRef();
        // The path is converted before any borrow is taken. Only a str is accepted (no path-like
        // objects), and it is stored as UTF-8; a str that cannot be encoded fails here.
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
        // Exclusive, because `origin` is written.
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
        // Decodes strictly the UTF-8 that `set_origin` stored.
        return PyRef::steal(PyUnicode_DecodeUTF8(origin->data(), static_cast<Py_ssize_t>(origin->size()), nullptr));
    });
}

// Replaces the file at `path` (bytes as the system sees them) by `bytes`;
// OSError "cannot write {path}: {reason}" on failure. An included file goes
// back only where it was read (`in_place`): its recorded path is the
// canonical one, and a link swapped into it since the load is refused rather
// than written through.
bool write_output_file(std::string_view path, std::string_view bytes, bool in_place) {
    // In place for included files, which go back exactly where they were read; the root file uses
    // a plain atomic replace.
    auto written = in_place ? write_file_atomic_in_place(path, bytes) : write_file_atomic(path, bytes);
    if (written) return true;
    // The placeholders are filled in order with the path and the reason.
    const std::string message = fill_message(messages::kCannotWrite, {path, written.error().text});
    PyRef text = text_to_str(message);
    // If building the str fails, that error stays pending instead of OSError; false is returned
    // either way.
    if (text) PyErr_SetObject(PyExc_OSError, text.get());
    return false;
}

// Whether saving writes the root file: some root changed within that file,
// or the stream lost a whole document.
bool root_changed(const DocumentPayload& payload) {
    // An unedited payload never writes the root. An edited payload without `source` always does.
    // Otherwise the root is written only if some document's tree reports a modification.
    if (!payload.edited) return false;
    if (!payload.source) return true;
    for (const YamlNode& root : payload.documents) {
        if (subtree_modified(root)) return true;
    }
    return false;
}

PyObject* document_save(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyRef {
        std::array<PyObject*, 1> bound{};
        if (!bind_arguments(kSaveSignature, args, nargs, kwnames, bound)) return PyRef();
        std::optional<std::string> path;
        // Both None and an omitted path mean the origin is used later.
        if (PyObject* given = none_as_absent(bound[0])) {
            PyRef encoded = with_argument_note("path", [&]() -> PyRef {
                if (!PyUnicode_Check(given)) {
                    PyErr_Format(PyExc_TypeError, messages::kNotAStr, Py_TYPE(given)->tp_name);
                    return PyRef();
                }
                // The bytes the system sees for the name.
                return PyRef::steal(PyUnicode_EncodeFSDefault(given));
            });
            if (!encoded) return PyRef();
            // The length comes from the size, so embedded NUL bytes are kept.
            path.emplace(PyBytes_AS_STRING(encoded.get()), static_cast<std::size_t>(PyBytes_GET_SIZE(encoded.get())));
        }
        // A shared borrow is enough, because saving only reads the payload.
        auto borrow = SharedBorrow::take(as_document(self)->borrow);
        if (!borrow) return PyRef();
        const DocumentPayload& payload = payload_of(self);

        // Every edited included file, checked as a whole before anything is
        // written: one file cannot take two different texts, and an edit in
        // files a directory listed cannot be written at all.
        std::expected<std::vector<IncludeWrite>, IncludeError> writes;
        // A default-constructed `std::expected` holds an empty vector, so an unedited document
        // writes no included files and passes the error check.
        if (payload.edited) writes = collect_modified_include_writeback(payload.documents, payload.files);
        if (!writes) return raise_directive_error(writes.error());

        // Collects each path that was written, in order; this list is the return value.
        PyRef written = PyRef::steal(PyList_New(0));
        if (!written) return PyRef();
        auto note_written = [&](std::string_view done) {
            PyRef text = text_to_str(done);
            return text && PyList_Append(written.get(), text.get()) == 0;
        };
        // Included files are written before the root. When a write fails, the files written before
        // it stay on disk and the exception propagates.
        for (const IncludeWrite& write : *writes) {
            if (!write_output_file(write.path, write.text, true) || !note_written(write.path)) return PyRef();
        }

        // An explicit path always writes the rendered root, even for an unedited document. Without
        // a path, the root is written only when `root_changed` says so, and only then is an origin
        // required. Example: an unedited save() returns an empty list.
        if (!path) {
            if (!root_changed(payload)) return written;
            if (!payload.origin) {
                PyErr_SetString(PyExc_ValueError, messages::kSaveNeedsPath);
                return PyRef();
            }
            path = payload.origin;
        }
        const ByteBuffer bytes = render_documents(payload);
        if (!write_output_file(*path, std::string_view(bytes.data(), bytes.size()), false) || !note_written(*path)) {
            return PyRef();
        }
        return written;
    });
}

PyObject* document_range(PyObject* self, PyObject*) {
    return guarded([&]() -> PyRef {
        auto borrow = SharedBorrow::take(as_document(self)->borrow);
        if (!borrow) return PyRef();
        const DocumentPayload& payload = payload_of(self);
        if (payload.documents.empty()) return none();
        const YamlNode& root = payload.documents.front();
        // Spans are 0-based `uint32_t`; they are widened before adding 1 so that they fit the "K"
        // format.
        auto one_based = [](std::uint32_t v) { return static_cast<unsigned long long>(v) + 1; };
        return PyRef::steal(Py_BuildValue("(KKKK)", one_based(root.span.line), one_based(root.span.column),
                                          one_based(root.end_line), one_based(root.end_column)));
    });
}

PyObject* document_get_node(PyObject* self, void*) {
    return guarded([&]() -> PyRef {
        auto borrow = SharedBorrow::take(as_document(self)->borrow);
        if (!borrow) return PyRef();
        // Always a cursor on document 0 with an empty path, even in a stream of several documents.
        return make_node(self, 0, NodePath());
    });
}

PyObject* document_get_anchors(PyObject* self, void*) {
    return guarded([&]() -> PyRef {
        auto borrow = SharedBorrow::take(as_document(self)->borrow);
        if (!borrow) return PyRef();
        PyRef anchors = PyRef::steal(PyDict_New());
        const DocumentPayload& payload = payload_of(self);
        // A stream with no documents gives an empty dict.
        if (!anchors || payload.documents.empty()) return anchors;
        // A name defined twice maps to its last definition.
        for (auto& [name, path] : list_anchor_definitions(payload.documents.front())) {
            PyRef key = PyRef::steal(PyUnicode_DecodeUTF8(name.data(), static_cast<Py_ssize_t>(name.size()), nullptr));
            // A failed key leaves the cursor empty, so the error is returned through the check
            // below.
            PyRef cursor = key ? make_node(self, 0, std::move(path)) : PyRef();
            if (!cursor || PyDict_SetItem(anchors.get(), key.get(), cursor.get()) < 0) return PyRef();
        }
        return anchors;
    });
}

PyObject* document_to_dict(PyObject* self, PyObject*) {
    return guarded([&]() -> PyRef {
        auto borrow = SharedBorrow::take(as_document(self)->borrow);
        if (!borrow) return PyRef();
        return document_to_python(payload_of(self));
    });
}

PyObject* document_walk(PyObject* self, PyObject*) {
    return guarded([&]() -> PyRef {
        auto borrow = SharedBorrow::take(as_document(self)->borrow);
        if (!borrow) return PyRef();
        const DocumentPayload& payload = payload_of(self);
        if (payload.documents.empty()) return PyRef::steal(PyList_New(0));
        AnchorTable anchors = payload.anchor_table(0);
        return walk_leaves(payload.documents.front(), conversion_for(payload, anchors));
    });
}

PyObject* document_locate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyRef {
        std::array<PyObject*, 1> bound{};
        if (!bind_arguments(kLocateSignature, args, nargs, kwnames, bound)) return PyRef();
        // A str is iterable, so it is rejected here to keep "a.b" from being split into one
        // segment per character.
        if (PyUnicode_Check(bound[0])) {
            PyErr_SetString(PyExc_TypeError, messages::kLocateTakesSegments);
            return PyRef();
        }
        // The segments first: iterating may run Python code.
        PyRef iterator = PyRef::steal(PyObject_GetIter(bound[0]));
        if (!iterator) return PyRef();
        NodePath path;
        while (PyRef element = PyRef::steal(PyIter_Next(iterator.get()))) {
            auto segment = key_to_segment(element.get());
            if (!segment) return PyRef();
            path.push_back(std::move(*segment));
        }
        // `PyIter_Next` returns null both at the end and on error; only a pending error tells the
        // two apart.
        if (PyErr_Occurred()) return PyRef();
        auto borrow = SharedBorrow::take(as_document(self)->borrow);
        if (!borrow) return PyRef();
        const DocumentPayload& payload = payload_of(self);
        if (payload.documents.empty()) return none();
        // Each key step finds its pair as the cursor's indexing does.
        AnchorTable anchors = payload.anchor_table(0);
        const YamlNode* at = &payload.documents.front();
        for (PathSegment& segment : path) {
            // The search ends with None at the first segment that `text_step` rejects; otherwise
            // `step_path` moves to that child.
            if (!text_step(*at, segment, anchors)) return none();
            at = step_path(*at, segment);
        }
        return make_node(self, 0, std::move(path));
    });
}

// ---- Slots. ----

PyObject* document_repr(PyObject* self) {
    return guarded([&]() -> PyRef {
        // A result or a pending error from `repr_during_edit` is returned without taking a borrow.
        if (PyRef within = repr_during_edit(self); within || PyErr_Occurred()) return within;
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
        // Any stream other than exactly one document gives its document count, 0 for an empty
        // stream. A single document gives the item count of a sequence root, 1 for a scalar root,
        // and the distinct key count of a mapping root.
        if (payload.documents.size() != 1) return static_cast<Py_ssize_t>(payload.documents.size());
        const YamlNode& root = payload.documents.front();
        if (root.is(NodeType::Sequence)) return static_cast<Py_ssize_t>(root.items().size());
        if (!root.is(NodeType::Mapping)) return 1;
        // Distinct keys, as keys() lists them.
        AnchorTable anchors = payload.anchor_table(0);
        return distinct_key_count(root, conversion_for(payload, anchors));
    });
}

PyObject* document_getitem(PyObject* self, PyObject* key) {
    return guarded([&]() -> PyRef {
        // A refused borrow panics here, the same way it does in `get`.
        auto borrow = SharedBorrow::take_or_panic(as_document(self)->borrow);
        return document_item(self, key);
    });
}

int document_contains(PyObject* self, PyObject* key) {
    return guarded([&]() -> int {
        auto borrow = SharedBorrow::take(as_document(self)->borrow);
        if (!borrow) return -1;
        const DocumentPayload& payload = payload_of(self);
        // Membership applies only to a single document's root; any other stream always gives
        // False.
        if (payload.documents.size() != 1) return 0;
        AnchorTable anchors = payload.anchor_table(0);
        return has_key_text(payload.documents.front(), key, anchors);
    });
}

int document_ass_subscript(PyObject* self, PyObject* key, PyObject* value) {
    return guarded([&]() -> int {
        auto borrow = ExclusiveBorrow::take(as_document(self)->borrow);
        if (!borrow) return -1;
        DocumentPayload& payload = payload_of(self);
        // One document: its root's entries; a stream: whole documents.
        const bool edited = payload.documents.size() == 1
                                ? edit_item(payload, 0, NodePath(), key, value, messages::kStaleNode)
                                : edit_document(payload, key, value);
        return edited ? 0 : -1;
    });
}

// `METH_FASTCALL | METH_KEYWORDS` methods receive the vector and `kwnames` that the fast-call
// `bind_arguments` overload expects.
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

// `len()` goes through both length slots and `in` goes through `sq_contains`.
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

// Calling the type from Python is refused, so `make_document` is the only source of instances; the
// immutable flag blocks setting attributes on the type.
PyType_Spec document_spec = {
    .name = "builtins.OstrelDocument",
    .basicsize = static_cast<int>(sizeof(DocumentObject)),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    .slots = document_slots,
};

}  // namespace

// Creates the type on its first call and reuses the cached one afterwards.
PyTypeObject* document_type() { return lazy_type(document_type_cell, document_spec, nullptr, "OstrelDocument"); }

PyRef make_document(DocumentPayload&& payload) {
    // The payload is moved to the heap first; if allocation fails, the `unique_ptr` frees it.
    auto owned = std::make_unique<DocumentPayload>(std::move(payload));
    PyTypeObject* type = document_type();
    PyRef self = PyRef::steal(type->tp_alloc(type, 0));
    if (!self) return self;
    as_document(self.get())->borrow = BorrowFlag();
    // Ownership passes to the object only after allocation succeeds; `document_dealloc` deletes
    // the payload.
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
    // Each document follows its own aliases. Within the interpreter's
    // reserve: on a failure the values made so far, and the anchors'
    // objects, are freed in there.
    return with_interpreter_stack([&]() -> PyRef {
        auto convert = [&](std::size_t index) {
            AnchorTable anchors = payload.anchor_table(index);
            // A fresh cache is made on each call of `convert`, so objects are never shared between
            // documents.
            AnchorObjectCache cache;
            return node_to_python(payload.documents[index], conversion_for(payload, anchors), cache);
        };
        // Exactly one document gives its value without a list. Zero documents give an empty list,
        // and three give a list of three values.
        if (payload.documents.size() == 1) return convert(0);
        PyRef list = PyRef::steal(PyList_New(0));
        if (!list) return list;
        for (std::size_t i = 0; i < payload.documents.size(); ++i) {
            PyRef value = convert(i);
            // The first failure drops the list and returns null, leaving the error pending.
            if (!value || PyList_Append(list.get(), value.get()) < 0) return PyRef();
        }
        return list;
    });
}

}  // namespace ostrel::ffi
