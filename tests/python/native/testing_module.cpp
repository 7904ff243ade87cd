// _ostrel_testing: a test-only extension that reaches the Python-facing
// runtime from pytest (the entry wrapper, borrow flags, cells, the error and
// warning helpers) before any module function exercises them end to end.
//
// It links the same objects as _ostrel but is a separate shared object, so
// its process-wide cells are its own: the PanicException and the class
// objects it makes are distinct from _ostrel's (same names and behaviour).
// The exception classes come from ostrel.exceptions either way.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ffi/classes/document.hpp"
#include "ffi/convert/to_python.hpp"
#include "ffi/convert/python_to_node.hpp"
#include "ffi/errors.hpp"
#include "ffi/functions/schema_validation.hpp"
#include "ffi/input_text.hpp"
#include "ffi/runtime/borrow.hpp"
#include "ffi/runtime/entry.hpp"
#include "ffi/runtime/interpreter_lock.hpp"
#include "ffi/runtime/lazy_cell.hpp"
#include "ffi/values/annotated.hpp"
#include "ffi/values/tag.hpp"
#include "nodes/alias_bindings.hpp"
#include "nodes/composer.hpp"
#include "nodes/tree_walk.hpp"
#include "roundtrip/document_payload.hpp"
#include "schema/instance_values.hpp"
#include "schema/merge_for_validation.hpp"
#include "schema/validation_copy.hpp"

namespace ostrel::ffi {

namespace {

PyObject* test_panic(PyObject*, PyObject* args) {
    return guarded([&]() -> PyRef {
        const char* message = nullptr;
        if (!PyArg_ParseTuple(args, "s", &message)) return PyRef();
        panic(message);
    });
}

PyObject* test_panic_with_pending_error(PyObject*, PyObject*) {
    return guarded([&]() -> PyRef {
        PyErr_SetString(PyExc_ValueError, "the pending error");
        panic("failed while an error was pending");
    });
}

PyObject* test_throw_bad_alloc(PyObject*, PyObject*) {
    return guarded([&]() -> PyRef { throw std::bad_alloc(); });
}

PyObject* test_throw_std_error(PyObject*, PyObject* args) {
    return guarded([&]() -> PyRef {
        const char* message = nullptr;
        if (!PyArg_ParseTuple(args, "s", &message)) return PyRef();
        throw std::out_of_range(message);
    });
}

PyObject* test_throw_int(PyObject*, PyObject*) {
    return guarded([&]() -> PyRef { throw 42; });
}

PyObject* test_missing_error(PyObject*, PyObject*) {
    return guarded([&]() -> PyRef { return PyRef(); });
}

// Throws while the lock is released: the lock must be held again when the
// exception reaches the entry wrapper.
PyObject* test_throw_without_lock(PyObject*, PyObject*) {
    return guarded([&]() -> PyRef {
        without_interpreter_lock([] { throw Panic("thrown without the lock"); });
        return none();
    });
}

// (depth in the call, depth while the lock is released, depth after)
PyObject* test_lock_depths(PyObject*, PyObject*) {
    return guarded([&]() -> PyRef {
        const std::uint32_t inside = detail::lock_depth;
        const std::uint32_t released = without_interpreter_lock([] { return detail::lock_depth; });
        return PyRef::steal(Py_BuildValue("(III)", inside, released, detail::lock_depth));
    });
}

// Sleeps with the lock released so that other threads can run.
// Releases the interpreter lock and waits until another thread, which can
// run only because the lock is free, calls `release_waiter`. True when it
// did; false after 60 seconds (a lock that was never released would
// otherwise hang the test).
std::atomic<bool> waiter_released{false};

PyObject* test_wait_without_lock(PyObject*, PyObject*) {
    return guarded([&]() -> PyRef {
        waiter_released.store(false);
        bool released = false;
        without_interpreter_lock([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!(released = waiter_released.load()) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        return PyRef::borrow(released ? Py_True : Py_False);
    });
}

PyObject* test_release_waiter(PyObject*, PyObject*) {
    return guarded([&]() -> PyRef {
        waiter_released.store(true);
        return none();
    });
}

// Which borrows can overlap: "shared+shared", "shared+exclusive",
// "exclusive+shared", "exclusive+exclusive", "exclusive+exclusive/panic",
// "released". Answers, while the borrows are still held, whether the flag
// reads as borrowed (shared or exclusive).
PyObject* test_borrow(PyObject*, PyObject* args) {
    return guarded([&]() -> PyRef {
        const char* pattern = nullptr;
        if (!PyArg_ParseTuple(args, "s", &pattern)) return PyRef();
        const std::string which = pattern;
        BorrowFlag flag;
        auto answer = [&] { return PyRef::borrow(flag.is_borrowed() ? Py_True : Py_False); };
        if (which == "shared+shared") {
            auto first = SharedBorrow::take(flag);
            auto second = SharedBorrow::take(flag);
            if (!first || !second) return PyRef();
            return answer();
        }
        if (which == "shared+exclusive") {
            auto first = SharedBorrow::take(flag);
            auto second = ExclusiveBorrow::take(flag);
            return second ? answer() : PyRef();
        }
        if (which == "exclusive+shared") {
            auto first = ExclusiveBorrow::take(flag);
            auto second = SharedBorrow::take(flag);
            return second ? answer() : PyRef();
        }
        if (which == "exclusive+exclusive") {
            auto first = ExclusiveBorrow::take(flag);
            auto second = ExclusiveBorrow::take(flag);
            return second ? answer() : PyRef();
        }
        if (which == "exclusive+exclusive/panic") {
            auto first = ExclusiveBorrow::take(flag);
            auto second = ExclusiveBorrow::take_or_panic(flag);
            return answer();
        }
        // Borrows given back (by scope, by move) free the flag.
        { auto first = ExclusiveBorrow::take(flag); }
        {
            auto second = SharedBorrow::take(flag);
            auto moved = std::move(second);
        }
        const bool free_before = !flag.is_borrowed();
        auto third = ExclusiveBorrow::take(flag);
        if (!third) return PyRef();
        return PyRef::borrow(free_before && flag.is_mutably_borrowed() ? Py_True : Py_False);
    });
}

constinit std::array<LazyObject, 8> test_cells{};

// cell_get(index, factory): the object in test cell `index`, made by calling
// factory() on first use. The factory may re-enter cell_get, standing in for
// another thread that fills the cell while an import released the lock.
PyObject* test_cell_get(PyObject*, PyObject* args) {
    return guarded([&]() -> PyRef {
        Py_ssize_t index = 0;
        PyObject* factory = nullptr;
        if (!PyArg_ParseTuple(args, "nO", &index, &factory)) return PyRef();
        if (index < 0 || index >= static_cast<Py_ssize_t>(test_cells.size())) {
            PyErr_SetString(PyExc_IndexError, "no such cell");
            return PyRef();
        }
        PyObject* value = test_cells[static_cast<std::size_t>(index)].get_or_try_init(
            [&] { return PyRef::steal(PyObject_CallNoArgs(factory)); });
        return PyRef::borrow(value);
    });
}

Span span_of(unsigned line, unsigned column) {
    Span span;
    span.line = line;
    span.column = column;
    return span;
}

std::optional<std::string_view> optional_file(PyObject* file) {
    if (file == Py_None) return std::nullopt;
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(file, &size);
    if (!text) return std::nullopt;
    return std::string_view(text, static_cast<std::size_t>(size));
}

// raise_load_error(kind, message, line, column, file=None); kind 0..2
PyObject* test_raise_load_error(PyObject*, PyObject* args) {
    return guarded([&]() -> PyRef {
        int kind = 0;
        const char* message = nullptr;
        unsigned line = 0, column = 0;
        PyObject* file = Py_None;
        if (!PyArg_ParseTuple(args, "isII|O", &kind, &message, &line, &column, &file)) return PyRef();
        LoadError error{message, span_of(line, column), static_cast<LoadErrorKind>(kind)};
        return raise_load_error(error, optional_file(file));
    });
}

PyObject* test_raise_scan_error(PyObject*, PyObject* args) {
    return guarded([&]() -> PyRef {
        const char* message = nullptr;
        unsigned line = 0, column = 0;
        if (!PyArg_ParseTuple(args, "sII", &message, &line, &column)) return PyRef();
        return raise_scan_error(ScanError{message, span_of(line, column)});
    });
}

PyObject* test_raise_duplicate_key(PyObject*, PyObject* args) {
    return guarded([&]() -> PyRef {
        const char* message = nullptr;
        unsigned line = 0, column = 0;
        if (!PyArg_ParseTuple(args, "sII", &message, &line, &column)) return PyRef();
        return raise_exception(duplicate_key_exception(message, span_of(line, column)));
    });
}

// raise_plain(which, message): which is "encode", "decode" or "unserializable"
PyObject* test_raise_plain(PyObject*, PyObject* args) {
    return guarded([&]() -> PyRef {
        const char* which = nullptr;
        const char* message = nullptr;
        if (!PyArg_ParseTuple(args, "ss", &which, &message)) return PyRef();
        const std::string kind = which;
        if (kind == "encode") return raise_exception(encode_error_exception(message));
        if (kind == "decode") return raise_exception(decode_error_exception(message));
        return raise_exception(unserializable_exception(message));
    });
}

PyObject* test_raise_schema_error(PyObject*, PyObject* args) {
    return guarded([&]() -> PyRef {
        const char* message = nullptr;
        const char* path = nullptr;
        unsigned line = 0, column = 0;
        if (!PyArg_ParseTuple(args, "ssII", &message, &path, &line, &column)) return PyRef();
        return raise_exception(schema_error_exception(message, path, span_of(line, column)));
    });
}

// Reads (kind, message, file: bytes, stack: [(bytes, int)], position: (line, column) | None).
struct IncludeErrorArgs {
    IncludeErrorView view;
    std::vector<IncludeFrameView> frames;
};

bool parse_include_error(PyObject* args, IncludeErrorArgs& out) {
    int kind = 0;
    const char* message = nullptr;
    const char* file = nullptr;
    Py_ssize_t file_size = 0;
    PyObject* stack = nullptr;
    PyObject* position = Py_None;
    if (!PyArg_ParseTuple(args, "isy#O|O", &kind, &message, &file, &file_size, &stack, &position)) return false;
    out.view.kind = static_cast<IncludeErrorKind>(kind);
    out.view.message = message;
    out.view.file = std::string_view(file, static_cast<std::size_t>(file_size));
    const Py_ssize_t frames = PySequence_Size(stack);
    if (frames < 0) return false;
    for (Py_ssize_t i = 0; i < frames; ++i) {
        PyRef frame = PyRef::steal(PySequence_GetItem(stack, i));
        const char* path = nullptr;
        Py_ssize_t path_size = 0;
        unsigned line = 0;
        if (!frame || !PyArg_ParseTuple(frame.get(), "y#I", &path, &path_size, &line)) return false;
        // The bytes live in the argument tuple for the whole call.
        out.frames.push_back({std::string_view(path, static_cast<std::size_t>(path_size)), line});
    }
    out.view.include_stack = out.frames;
    if (position != Py_None) {
        unsigned line = 0, column = 0;
        if (!PyArg_ParseTuple(position, "II", &line, &column)) return false;
        out.view.position = span_of(line, column);
    }
    return true;
}

PyObject* test_raise_include_error(PyObject*, PyObject* args) {
    return guarded([&]() -> PyRef {
        IncludeErrorArgs parsed;
        if (!parse_include_error(args, parsed)) return PyRef();
        return raise_include_error(parsed.view);
    });
}

PyObject* test_include_chain_message(PyObject*, PyObject* args) {
    return guarded([&]() -> PyRef {
        IncludeErrorArgs parsed;
        if (!parse_include_error(args, parsed)) return PyRef();
        const std::string text = include_chain_message(parsed.view);
        return PyRef::steal(PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
    });
}

// log_warnings([str, ...]) -> the number sent
PyObject* test_log_warnings(PyObject*, PyObject* args) {
    return guarded([&]() -> PyRef {
        PyObject* messages = nullptr;
        if (!PyArg_ParseTuple(args, "O!", &PyList_Type, &messages)) return PyRef();
        std::vector<std::string> texts;
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(messages); ++i) {
            Py_ssize_t size = 0;
            const char* text = PyUnicode_AsUTF8AndSize(PyList_GET_ITEM(messages, i), &size);
            if (!text) return PyRef();
            texts.emplace_back(text, static_cast<std::size_t>(size));
        }
        log_warnings(texts);
        return PyRef::steal(PyLong_FromSize_t(texts.size()));
    });
}

// Logs while an error is pending; the error must survive the logging.
PyObject* test_log_with_pending_error(PyObject*, PyObject*) {
    return guarded([&]() -> PyRef {
        PyErr_SetString(PyExc_KeyError, "kept");
        log_warning("logged while an error was pending");
        return PyRef();
    });
}

// make_annotated("dict" | "list", state) builds through the C++ constructor.
PyObject* test_make_annotated(PyObject*, PyObject* args) {
    return guarded([&]() -> PyRef {
        const char* which = nullptr;
        Py_ssize_t line = 0, column = 0, end_line = 0, end_column = 0, offset = 0, end_offset = 0;
        PyObject* file = nullptr;
        PyObject* source_tag = nullptr;
        PyObject* source_target = nullptr;
        if (!PyArg_ParseTuple(args, "s(nnOnnOOnn)", &which, &line, &column, &file, &end_line, &end_column, &source_tag,
                              &source_target, &offset, &end_offset)) {
            return PyRef();
        }
        auto text = [](PyObject* value) { return value == Py_None ? PyRef() : PyRef::borrow(value); };
        AnnotationFields fields;
        fields.line = static_cast<std::size_t>(line);
        fields.column = static_cast<std::size_t>(column);
        fields.file = text(file);
        fields.end_line = static_cast<std::size_t>(end_line);
        fields.end_column = static_cast<std::size_t>(end_column);
        fields.source_tag = text(source_tag);
        fields.source_target = text(source_target);
        fields.offset = static_cast<std::size_t>(offset);
        fields.end_offset = static_cast<std::size_t>(end_offset);
        if (std::string(which) == "dict") return make_annotated_dict(std::move(fields));
        return make_annotated_list(std::move(fields));
    });
}

PyObject* test_make_tag(PyObject*, PyObject* args) {
    return guarded([&]() -> PyRef {
        const char* tag = nullptr;
        Py_ssize_t size = 0;
        PyObject* value = nullptr;
        if (!PyArg_ParseTuple(args, "s#O", &tag, &size, &value)) return PyRef();
        PyRef made = make_tag(std::string_view(tag, static_cast<std::size_t>(size)), PyRef::borrow(value));
        if (!made) return made;
        // Read back through the accessors the encoder uses.
        const std::string_view text = tag_text(made.get());
        return PyRef::steal(Py_BuildValue("(Os#O)", made.get(), text.data(), static_cast<Py_ssize_t>(text.size()),
                                          tag_value(made.get())));
    });
}

// compose(data): scans, composes and attaches comments the way a round-trip
// load will, drops the trees and returns how many documents there were
// (for the compose benchmark until loads has a round-trip road).
PyObject* test_compose(PyObject*, PyObject* data) {
    return guarded([&]() -> PyRef {
        std::optional<InputText> text = extract_input_text(data);
        if (!text) return PyRef();
        auto roots = parse_roundtrip_documents(text->view());
        if (!roots) return raise_exception(parse_error_exception(roots.error().message, roots.error().span));
        return PyRef::steal(PyLong_FromSize_t(roots->size()));
    });
}

// The resolver mode a test names by its number: 0 YAML 1.2 core, 1 YAML
// 1.1, 2 the PyYAML-compatible rules (True and False are 1 and 0).
std::optional<ResolverMode> resolver_mode(int number) {
    switch (number) {
        case 0: return ResolverMode::Yaml12Core;
        case 1: return ResolverMode::Yaml11;
        case 2: return ResolverMode::PyYamlCompat;
        default: PyErr_SetString(PyExc_ValueError, "mode must be 0, 1 or 2"); return std::nullopt;
    }
}

// validate(data, schema, mode): composes `data` and checks it with the
// bridge every road calls, with the resolver mode given outright.
PyObject* test_validate(PyObject*, PyObject* args) {
    return guarded([&]() -> PyRef {
        PyObject* data = nullptr;
        PyObject* schema = nullptr;
        int number = 0;
        if (!PyArg_ParseTuple(args, "OOi", &data, &schema, &number)) return PyRef();
        const std::optional<ResolverMode> mode = resolver_mode(number);
        if (!mode) return PyRef();
        std::optional<InputText> text = extract_input_text(data);
        if (!text) return PyRef();
        auto roots = parse_roundtrip_documents(text->view());
        if (!roots) return raise_exception(parse_error_exception(roots.error().message, roots.error().span));
        if (!validate_documents_with_schema(*mode, *roots, schema)) return PyRef();
        return none();
    });
}

// validation_copy(data, mode): what validation sees of the first document
// (aliases expanded, merge keys applied) as Python objects, and the number of
// pairs its mappings hold outside keys, which the dicts would not show when
// two pairs of a mapping had one key. None for a text without documents.
PyObject* test_validation_copy(PyObject*, PyObject* args) {
    return guarded([&]() -> PyRef {
        PyObject* data = nullptr;
        int number = 0;
        if (!PyArg_ParseTuple(args, "Oi", &data, &number)) return PyRef();
        const std::optional<ResolverMode> mode = resolver_mode(number);
        if (!mode) return PyRef();
        std::optional<InputText> text = extract_input_text(data);
        if (!text) return PyRef();
        auto roots = parse_roundtrip_documents(text->view());
        if (!roots) return raise_exception(parse_error_exception(roots.error().message, roots.error().span));
        if (roots->empty()) return none();
        auto copy = expand_aliases_for_validation(roots->front());
        if (!copy) {
            PyErr_SetString(PyExc_ValueError, "alias expansion too large");
            return PyRef();
        }
        resolve_merge_keys_for_validation(*copy, *mode);
        const YamlValue value = node_to_yaml_value(*copy, *mode);
        Py_ssize_t pairs = 0;
        std::vector<const YamlValue*> pending{&value};
        while (!pending.empty()) {
            const YamlValue* next = pending.back();
            pending.pop_back();
            if (next->is(ValueKind::Sequence)) {
                for (const YamlValue& item : next->items()) pending.push_back(&item);
            } else if (next->is(ValueKind::Mapping)) {
                pairs += static_cast<Py_ssize_t>(next->pairs().size());
                for (const MappingPair& pair : next->pairs()) pending.push_back(&pair.value);
            }
        }
        PyRef object = value_to_python(value, ConversionOptions{});
        if (!object) return object;
        return PyRef::steal(Py_BuildValue("(On)", object.get(), pairs));
    });
}

// touch(doc, index=0): marks the root of document `index` of an
// OstrelDocument modified, as an edit would, so that to_yaml re-emits the
// stream (until documents can be edited from Python). The document comes
// from _ostrel, whose classes are not this module's: it is recognised by
// its type's name and has the same layout.
PyObject* test_touch(PyObject*, PyObject* args) {
    return guarded([&]() -> PyRef {
        PyObject* object = nullptr;
        Py_ssize_t index = 0;
        if (!PyArg_ParseTuple(args, "O|n", &object, &index)) return PyRef();
        if (std::string_view(Py_TYPE(object)->tp_name) != "builtins.OstrelDocument") {
            PyErr_SetString(PyExc_TypeError, "touch() takes an OstrelDocument");
            return PyRef();
        }
        auto* document = reinterpret_cast<DocumentObject*>(object);
        auto borrow = ExclusiveBorrow::take(document->borrow);
        if (!borrow) return PyRef();
        auto& roots = document->payload->documents;
        if (index < 0 || static_cast<std::size_t>(index) >= roots.size()) {
            PyErr_SetString(PyExc_IndexError, "no such document");
            return PyRef();
        }
        document->payload->edited = true;
        roots[static_cast<std::size_t>(index)].comments.modified = true;
        return none();
    });
}

// assign_root(doc, value, index=0): replaces the root of document `index`
// by the node made from `value` under the document's settings, marked
// modified, as an assignment would make it (until documents can be edited
// from Python).
PyObject* test_assign_root(PyObject*, PyObject* args) {
    return guarded([&]() -> PyRef {
        PyObject* object = nullptr;
        PyObject* value = nullptr;
        Py_ssize_t index = 0;
        if (!PyArg_ParseTuple(args, "OO|n", &object, &value, &index)) return PyRef();
        if (std::string_view(Py_TYPE(object)->tp_name) != "builtins.OstrelDocument") {
            PyErr_SetString(PyExc_TypeError, "assign_root() takes an OstrelDocument");
            return PyRef();
        }
        auto* document = reinterpret_cast<DocumentObject*>(object);
        auto borrow = ExclusiveBorrow::take(document->borrow);
        if (!borrow) return PyRef();
        DocumentPayload& payload = *document->payload;
        if (index < 0 || static_cast<std::size_t>(index) >= payload.documents.size()) {
            PyErr_SetString(PyExc_IndexError, "no such document");
            return PyRef();
        }
        const NodeStyleSettings settings{.prefer_double_quotes = payload.double_quotes,
                                         .mode = payload.resolver_mode,
                                         .timestamps = payload.timestamps};
        auto node = python_to_node(value, settings);
        if (!node) return PyRef();
        node->comments.modified = true;
        payload.note_edit();
        payload.forget_alias_ledgers();
        payload.documents[static_cast<std::size_t>(index)] = std::move(*node);
        return none();
    });
}

// set_scalar(doc, path, text): replaces the text of the scalar at `path` in
// the first document of an OstrelDocument and marks it modified, as an edit
// would (until documents can be edited from Python). `path` is a tuple of
// steps from the root: a str picks the value of the last mapping key with
// that text, an int a sequence item.
PyObject* test_set_scalar(PyObject*, PyObject* args) {
    return guarded([&]() -> PyRef {
        PyObject* object = nullptr;
        PyObject* path = nullptr;
        const char* text = nullptr;
        Py_ssize_t text_size = 0;
        if (!PyArg_ParseTuple(args, "OO!s#", &object, &PyTuple_Type, &path, &text, &text_size)) return PyRef();
        if (std::string_view(Py_TYPE(object)->tp_name) != "builtins.OstrelDocument") {
            PyErr_SetString(PyExc_TypeError, "set_scalar() takes an OstrelDocument");
            return PyRef();
        }
        auto* document = reinterpret_cast<DocumentObject*>(object);
        auto borrow = ExclusiveBorrow::take(document->borrow);
        if (!borrow) return PyRef();
        auto& roots = document->payload->documents;
        if (roots.empty()) {
            PyErr_SetString(PyExc_IndexError, "no document");
            return PyRef();
        }
        YamlNode* node = &roots.front();
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(path); ++i) {
            PyObject* step = PyTuple_GET_ITEM(path, i);
            YamlNode* next = nullptr;
            if (PyLong_Check(step) && node->is(NodeType::Sequence)) {
                const Py_ssize_t index = PyLong_AsSsize_t(step);
                if (index >= 0 && static_cast<std::size_t>(index) < node->items().size()) {
                    next = &node->items()[static_cast<std::size_t>(index)];
                }
            } else if (PyUnicode_Check(step) && node->is(NodeType::Mapping)) {
                const char* key = PyUnicode_AsUTF8(step);
                if (!key) return PyRef();
                for (NodePair& pair : node->pairs()) {
                    if (pair.key.is(NodeType::Scalar) && pair.key.scalar().text.view() == key) next = &pair.value;
                }
            }
            if (!next) {
                PyErr_SetObject(PyExc_KeyError, step);
                return PyRef();
            }
            node = next;
        }
        if (!node->is(NodeType::Scalar)) {
            PyErr_SetString(PyExc_TypeError, "set_scalar() needs a scalar at the path");
            return PyRef();
        }
        document->payload->edited = true;
        node->scalar().text = Text::own(std::string(text, static_cast<std::size_t>(text_size)));
        node->comments.modified = true;
        return none();
    });
}

// alias_ledger(doc, index=0): what the alias ledger that edits keep for
// document `index` of an OstrelDocument says, against the document's
// bindings read afresh: None while no edit made it read the document, else
// (reads, fault), where `reads` counts the times it read the whole document
// and `fault` is None when it agrees with the document, else the first
// difference found.
PyObject* test_alias_ledger(PyObject*, PyObject* args) {
    return guarded([&]() -> PyRef {
        PyObject* object = nullptr;
        Py_ssize_t index = 0;
        if (!PyArg_ParseTuple(args, "O|n", &object, &index)) return PyRef();
        if (std::string_view(Py_TYPE(object)->tp_name) != "builtins.OstrelDocument") {
            PyErr_SetString(PyExc_TypeError, "alias_ledger() takes an OstrelDocument");
            return PyRef();
        }
        auto* document = reinterpret_cast<DocumentObject*>(object);
        auto borrow = SharedBorrow::take(document->borrow);
        if (!borrow) return PyRef();
        const DocumentPayload& payload = *document->payload;
        if (index < 0 || static_cast<std::size_t>(index) >= payload.documents.size()) {
            PyErr_SetString(PyExc_IndexError, "no such document");
            return PyRef();
        }
        const AliasLedger& ledger = payload.aliases_of(static_cast<std::size_t>(index));
        if (!ledger.read()) return none();
        const YamlNode& root = payload.documents[static_cast<std::size_t>(index)];
        const AliasBindings bindings = AliasBindings::of_document(root);
        std::string fault;
        std::uint32_t aliases = 0;
        std::unordered_map<std::uint32_t, std::uint32_t> bound;  // anchor id -> aliases bound to it
        std::unordered_map<std::uint32_t, AliasBindings::BoundAnchor> anchors;  // anchor id -> the anchor
        std::unordered_set<std::uint32_t> alias_ids;
        std::unordered_map<std::string, std::uint32_t> named;  // alias name -> aliases of that name
        std::unordered_set<std::string> anchor_names(ledger.anchor_names().begin(), ledger.anchor_names().end());
        const bool names_read = ledger.names_read();
        for_each_node(root, [&](const YamlNode& n) {
            const std::string* on_directive = directive_anchor(n);
            if (names_read && ((n.anchor && !anchor_names.contains(*n.anchor)) ||
                               (on_directive && !anchor_names.contains(*on_directive))))
                fault = "an anchor's name is not among the ledger's";
            if (!n.is(NodeType::Alias)) return WalkStep::Enter;
            ++aliases;
            ++named[std::string(n.alias_name().view())];
            const std::string name = "*" + std::string(n.alias_name().view());
            const std::uint32_t id = std::get<AliasContent>(n.kind).id;
            const auto kept = ledger.anchor_of(id);
            const auto anchor = bindings.bound_anchor(n);
            if (!anchor) {
                if (kept) fault = name + ": bound to nothing, but to an anchor in the ledger";
                return fault.empty() ? WalkStep::Enter : WalkStep::Stop;
            }
            const std::uint32_t anchor_id =
                anchor->on_directive ? anchor->node->source->marks->anchor_id : anchor->node->anchor_id;
            if (!alias_ids.insert(id).second) {
                fault = name + ": its id is another alias's too";
            } else if (anchor_id == 0 || kept != anchor_id) {
                fault = name + ": bound to another anchor in the ledger";
            } else if (anchors.emplace(anchor_id, *anchor).first->second != *anchor) {
                fault = name + ": its anchor's id is another anchor's too";
            }
            ++bound[anchor_id];
            return fault.empty() ? WalkStep::Enter : WalkStep::Stop;
        });
        if (fault.empty() && aliases != ledger.alias_count()) {
            fault = std::to_string(aliases) + " aliases, the ledger counts " + std::to_string(ledger.alias_count());
        }
        for (const auto& [anchor_id, count] : bound) {
            if (!fault.empty()) break;
            if (ledger.bound_count(anchor_id) != count) fault = "an anchor's aliases are miscounted";
        }
        if (fault.empty() && ledger.bound_anchors() != bound.size()) {
            fault = "the ledger holds anchors no alias is bound to";
        }
        // The ledger's table is hashed with the extension's seed, not this
        // module's: compared by iteration.
        if (fault.empty() && names_read && ledger.alias_names().size() != named.size())
            fault = "the ledger's alias names differ";
        for (const auto& [name, count] : ledger.alias_names()) {
            if (!fault.empty() || !names_read) break;
            const auto found = named.find(name);
            if (found == named.end() || found->second != count) fault = "the aliases named *" + name + " are miscounted";
        }
        PyRef reads = PyRef::steal(PyLong_FromUnsignedLong(ledger.reads()));
        if (!reads) return PyRef();
        PyRef difference = fault.empty() ? PyRef::borrow(Py_None) : PyRef::steal(PyUnicode_FromString(fault.c_str()));
        if (!difference) return PyRef();
        return PyRef::steal(PyTuple_Pack(2, reads.get(), difference.get()));
    });
}

// while_borrowed(doc, kind, callback): holds the OstrelDocument's borrow
// ("shared" or "exclusive") while callback() runs, as an operation that
// calls back into Python code does; returns what the callback returned.
PyObject* test_while_borrowed(PyObject*, PyObject* args) {
    return guarded([&]() -> PyRef {
        PyObject* object = nullptr;
        const char* kind = nullptr;
        PyObject* callback = nullptr;
        if (!PyArg_ParseTuple(args, "OsO", &object, &kind, &callback)) return PyRef();
        if (std::string_view(Py_TYPE(object)->tp_name) != "builtins.OstrelDocument") {
            PyErr_SetString(PyExc_TypeError, "while_borrowed() takes an OstrelDocument");
            return PyRef();
        }
        auto* document = reinterpret_cast<DocumentObject*>(object);
        if (std::string_view(kind) == "exclusive") {
            auto borrow = ExclusiveBorrow::take(document->borrow);
            if (!borrow) return PyRef();
            return PyRef::steal(PyObject_CallNoArgs(callback));
        }
        auto borrow = SharedBorrow::take(document->borrow);
        if (!borrow) return PyRef();
        return PyRef::steal(PyObject_CallNoArgs(callback));
    });
}

PyMethodDef testing_methods[] = {
    {"while_borrowed", test_while_borrowed, METH_VARARGS, nullptr},
    {"alias_ledger", test_alias_ledger, METH_VARARGS, nullptr},
    {"compose", test_compose, METH_O, nullptr},
    {"validate", test_validate, METH_VARARGS, nullptr},
    {"validation_copy", test_validation_copy, METH_VARARGS, nullptr},
    {"touch", test_touch, METH_VARARGS, nullptr},
    {"assign_root", test_assign_root, METH_VARARGS, nullptr},
    {"set_scalar", test_set_scalar, METH_VARARGS, nullptr},
    {"panic", test_panic, METH_VARARGS, nullptr},
    {"panic_with_pending_error", test_panic_with_pending_error, METH_NOARGS, nullptr},
    {"throw_bad_alloc", test_throw_bad_alloc, METH_NOARGS, nullptr},
    {"throw_std_error", test_throw_std_error, METH_VARARGS, nullptr},
    {"throw_int", test_throw_int, METH_NOARGS, nullptr},
    {"missing_error", test_missing_error, METH_NOARGS, nullptr},
    {"throw_without_lock", test_throw_without_lock, METH_NOARGS, nullptr},
    {"lock_depths", test_lock_depths, METH_NOARGS, nullptr},
    {"wait_without_lock", test_wait_without_lock, METH_NOARGS, nullptr},
    {"release_waiter", test_release_waiter, METH_NOARGS, nullptr},
    {"borrow", test_borrow, METH_VARARGS, nullptr},
    {"cell_get", test_cell_get, METH_VARARGS, nullptr},
    {"raise_load_error", test_raise_load_error, METH_VARARGS, nullptr},
    {"raise_scan_error", test_raise_scan_error, METH_VARARGS, nullptr},
    {"raise_duplicate_key", test_raise_duplicate_key, METH_VARARGS, nullptr},
    {"raise_plain", test_raise_plain, METH_VARARGS, nullptr},
    {"raise_schema_error", test_raise_schema_error, METH_VARARGS, nullptr},
    {"raise_include_error", test_raise_include_error, METH_VARARGS, nullptr},
    {"include_chain_message", test_include_chain_message, METH_VARARGS, nullptr},
    {"log_warnings", test_log_warnings, METH_VARARGS, nullptr},
    {"log_with_pending_error", test_log_with_pending_error, METH_NOARGS, nullptr},
    {"make_annotated", test_make_annotated, METH_VARARGS, nullptr},
    {"make_tag", test_make_tag, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef testing_module = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "_ostrel_testing",
    .m_doc = "Test-only hooks into ostrel's Python-facing runtime.",
    .m_size = 0,
    .m_methods = testing_methods,
    .m_slots = nullptr,
    .m_traverse = nullptr,
    .m_clear = nullptr,
    .m_free = nullptr,
};

}  // namespace

}  // namespace ostrel::ffi

PyMODINIT_FUNC PyInit__ostrel_testing(void) { return PyModule_Create(&ostrel::ffi::testing_module); }
