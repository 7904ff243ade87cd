// The parts the two annotated containers share: the read-only attributes,
// the pickle state and its restoration.
#include <array>
#include <string_view>

#include "ffi/arguments.hpp"
#include "ffi/messages.hpp"
#include "ffi/runtime/entry.hpp"
#include "ffi/runtime/ordinary_failure.hpp"
#include "ffi/values/annotated.hpp"

namespace ostrel::ffi {

namespace {

// The number of elements in a state tuple, in Field order: line, column, file, end line, end
// column, source tag, source target, offset, end offset. annotation_state writes this order and
// annotation_setstate reads it.
constexpr std::size_t kStateLength = 9;

enum class Field { Line, Column, File, EndLine, EndColumn, SourceTag, SourceTarget, Offset, EndOffset };

// Every include directive spelling; is_include is true when the source tag equals any one of them
// exactly.
constexpr std::array<std::string_view, 5> kIncludeTags = {
    "!include", "!include_dir_list", "!include_dir_named", "!include_dir_merge_list", "!include_dir_merge_named",
};

// A stored text of nullptr reads as None.
PyObject* text_or_none(PyObject* text) { return text ? text : Py_None; }

// Reads one field under a shared borrow.
template <Field F>
PyObject* get_field(PyObject* self, void*) {
    // The getter holds a shared borrow of the annotation while it reads, and returns empty if that
    // borrow cannot be taken. Only the branch for F is compiled. Numbers become Python ints from
    // the unsigned 64-bit fields, and texts are returned with a new reference.
    return guarded([&]() -> PyRef {
        AnnotationData* data = annotation_data(self);
        auto borrow = SharedBorrow::take(data->borrow);
        if (!borrow) return PyRef();
        if constexpr (F == Field::Line) return PyRef::steal(PyLong_FromUnsignedLongLong(data->line));
        if constexpr (F == Field::Column) return PyRef::steal(PyLong_FromUnsignedLongLong(data->column));
        if constexpr (F == Field::File) return PyRef::borrow(text_or_none(data->file));
        if constexpr (F == Field::EndLine) return PyRef::steal(PyLong_FromUnsignedLongLong(data->end_line));
        if constexpr (F == Field::EndColumn) return PyRef::steal(PyLong_FromUnsignedLongLong(data->end_column));
        if constexpr (F == Field::SourceTag) return PyRef::borrow(text_or_none(data->source_tag));
        if constexpr (F == Field::SourceTarget) return PyRef::borrow(text_or_none(data->source_target));
        if constexpr (F == Field::Offset) return PyRef::steal(PyLong_FromUnsignedLongLong(data->offset));
        if constexpr (F == Field::EndOffset) return PyRef::steal(PyLong_FromUnsignedLongLong(data->end_offset));
    });
}

bool source_tag_is_one_of(PyObject* source_tag, std::span<const std::string_view> tags) {
    if (!source_tag) return false;
    Py_ssize_t size = 0;
    // The tag is compared as UTF-8 bytes, so a match needs the exact spelling, with no case
    // folding.
    const char* text = PyUnicode_AsUTF8AndSize(source_tag, &size);
    // A tag with no UTF-8 form is treated as none of the tags.
    if (!text) {
        clear_ordinary_failure();  // MemoryError stays pending
        return false;
    }
    const std::string_view tag(text, static_cast<std::size_t>(size));
    for (std::string_view candidate : tags) {
        if (tag == candidate) return true;
    }
    return false;
}

// Tags and Count name a constant array at namespace scope, so each test (secret, env var, include)
// is its own getter instantiation.
template <const std::string_view* Tags, std::size_t Count>
PyObject* get_source_tag_test(PyObject* self, void*) {
    return guarded([&]() -> PyRef {
        AnnotationData* data = annotation_data(self);
        auto borrow = SharedBorrow::take(data->borrow);
        if (!borrow) return PyRef();
        const bool one_of = source_tag_is_one_of(data->source_tag, std::span(Tags, Count));
        // If the comparison left an error pending, such as MemoryError, the answer becomes a
        // failure instead of False.
        if (PyErr_Occurred()) return PyRef();
        // For example, a source tag of "!include_dir_list" makes is_include True and both other
        // tests False; a missing tag gives False for all three.
        return PyRef::borrow(one_of ? Py_True : Py_False);
    });
}

constexpr std::array<std::string_view, 1> kSecretTag = {"!secret"};
constexpr std::array<std::string_view, 1> kEnvVarTag = {"!env_var"};

// One element of a state tuple: a non-negative integer below 2**64.
bool state_number(PyObject* item, std::uint64_t& out) {
    // Any value that to_u64 rejects makes the whole state fail.
    std::optional<std::uint64_t> value = to_u64(item);
    if (!value) return false;
    out = *value;
    return true;
}

// One element of a state tuple: a str (kept as an exact str) or None.
bool state_text(PyObject* item, std::size_t slot, PyRef& out) {
    if (item == Py_None) {
        out = PyRef();
        return true;
    }
    if (!PyUnicode_Check(item)) {
        // The message names the tuple position, for example 5 when the source tag is an int.
        PyErr_Format(PyExc_TypeError, messages::kStateItemType, slot, Py_TYPE(item)->tp_name);
        return false;
    }
    // A str with no UTF-8 form, such as one holding a lone surrogate, is refused here rather than
    // stored.
    if (!PyUnicode_AsUTF8AndSize(item, nullptr)) return false;
    // A str subclass becomes a plain str, so what is stored is an exact str.
    out = PyRef::steal(PyUnicode_FromObject(item));
    return static_cast<bool>(out);
}

constexpr std::array<const char*, 1> kSetStateNames = {"state"};
// One parameter named state, which is required and may be passed by position or by keyword.
constexpr Signature kSetStateSignature{
    .function = "__setstate__", .names = kSetStateNames, .positional_only = 0, .positional = 1, .required = 1};

}  // namespace

namespace detail {

// Every entry has no setter, so all attributes are read-only and the fields change only through
// store_annotation.
PyGetSetDef annotation_getset[] = {
    {"__line__", get_field<Field::Line>, nullptr, nullptr, nullptr},
    {"__column__", get_field<Field::Column>, nullptr, nullptr, nullptr},
    {"__file__", get_field<Field::File>, nullptr, nullptr, nullptr},
    {"__end_line__", get_field<Field::EndLine>, nullptr, "1-based end line (just past the node's last character).",
     nullptr},
    {"__end_column__", get_field<Field::EndColumn>, nullptr, nullptr, nullptr},
    {"__source_tag__", get_field<Field::SourceTag>, nullptr,
     "The directive or custom tag that produced the node, or None.", nullptr},
    {"__source_target__", get_field<Field::SourceTarget>, nullptr,
     "The directive's argument (secret name, include path, environment-variable spec), or None.", nullptr},
    {"__offset__", get_field<Field::Offset>, nullptr, "0-based byte offset of the node's first character.", nullptr},
    {"__end_offset__", get_field<Field::EndOffset>, nullptr, "0-based byte offset just past the node's last character.",
     nullptr},
    {"is_secret", get_source_tag_test<kSecretTag.data(), kSecretTag.size()>, nullptr,
     "Whether this node's value was produced by a `!secret` directive.", nullptr},
    {"is_env_var", get_source_tag_test<kEnvVarTag.data(), kEnvVarTag.size()>, nullptr,
     "Whether this node's value was produced by an `!env_var` directive.", nullptr},
    {"is_include", get_source_tag_test<kIncludeTags.data(), kIncludeTags.size()>, nullptr,
     "Whether this node's value was produced by any `!include` directive.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Takes over the three text references held by fields and gives up the ones held before; the
// numbers are copied.
void store_annotation(AnnotationData* data, AnnotationFields&& fields) noexcept {
    // The old texts are kept aside so they can be released only after the new values are in place.
    PyObject* old_file = data->file;
    PyObject* old_source_tag = data->source_tag;
    PyObject* old_source_target = data->source_target;
    data->line = fields.line;
    data->column = fields.column;
    data->file = fields.file.release();
    data->end_line = fields.end_line;
    data->end_column = fields.end_column;
    data->source_tag = fields.source_tag.release();
    data->source_target = fields.source_target.release();
    data->offset = fields.offset;
    data->end_offset = fields.end_offset;
    // Released last: a str's release runs no Python code, but keep the
    // instance consistent before any reference count drops anyway.
    Py_XDECREF(old_file);
    Py_XDECREF(old_source_tag);
    Py_XDECREF(old_source_target);
}

void clear_annotation(AnnotationData* data) noexcept {
    // Drops the three texts and sets each to nullptr, so the text getters then read None; the
    // numbers stay as they were.
    Py_CLEAR(data->file);
    Py_CLEAR(data->source_tag);
    Py_CLEAR(data->source_target);
}

PyRef annotation_state(PyObject* self) {
    AnnotationData* data = annotation_data(self);
    auto borrow = SharedBorrow::take(data->borrow);
    if (!borrow) return PyRef();
    // All nine items are made up front. Any of them may be nullptr if its allocation fails, and
    // the loop below handles that case.
    PyObject* items[kStateLength] = {
        PyLong_FromUnsignedLongLong(data->line),       PyLong_FromUnsignedLongLong(data->column),
        Py_NewRef(text_or_none(data->file)),           PyLong_FromUnsignedLongLong(data->end_line),
        PyLong_FromUnsignedLongLong(data->end_column), Py_NewRef(text_or_none(data->source_tag)),
        Py_NewRef(text_or_none(data->source_target)),  PyLong_FromUnsignedLongLong(data->offset),
        PyLong_FromUnsignedLongLong(data->end_offset),
    };
    PyRef state = PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(kStateLength)));
    // This stays true only if the tuple and all nine items were made.
    bool complete = static_cast<bool>(state);
    for (std::size_t i = 0; i < kStateLength; ++i) {
        // After any failure, each remaining item is still released so none leaks; items already
        // placed are released together with the tuple.
        if (!items[i] || !state) {
            complete = false;
            Py_XDECREF(items[i]);
            continue;
        }
        // Steals the item's reference into the new tuple.
        PyTuple_SET_ITEM(state.get(), static_cast<Py_ssize_t>(i), items[i]);
    }
    return complete ? state : PyRef();
}

PyObject* annotation_setstate(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyRef {
        std::array<PyObject*, 1> bound{};
        if (!bind_arguments(kSetStateSignature, args, nargs, kwnames, bound)) return PyRef();
        AnnotationData* data = annotation_data(self);
        // Writing takes an exclusive borrow rather than the getters' shared one; if it cannot be
        // taken, the call ends with no change.
        auto borrow = ExclusiveBorrow::take(data->borrow);
        if (!borrow) return PyRef();

        PyObject* state = bound[0];
        // The state must be a tuple; a list with the same nine items is refused with TypeError.
        if (!PyTuple_Check(state)) {
            PyErr_Format(PyExc_TypeError, messages::kStateType, Py_TYPE(state)->tp_name);
            return PyRef();
        }
        const Py_ssize_t length = PyTuple_GET_SIZE(state);
        // For example, an eight-element tuple raises ValueError naming 9 and 8.
        if (length != static_cast<Py_ssize_t>(kStateLength)) {
            PyErr_Format(PyExc_ValueError, messages::kStateLength, kStateLength, length);
            return PyRef();
        }
        // Convert all nine first: the instance changes only when every one did.
        AnnotationFields fields;
        auto item = [&](std::size_t i) { return PyTuple_GET_ITEM(state, static_cast<Py_ssize_t>(i)); };
        // The conversion stops at the first bad element and leaves that element's error set.
        if (!state_number(item(0), fields.line) || !state_number(item(1), fields.column) ||
            !state_text(item(2), 2, fields.file) || !state_number(item(3), fields.end_line) ||
            !state_number(item(4), fields.end_column) || !state_text(item(5), 5, fields.source_tag) ||
            !state_text(item(6), 6, fields.source_target) || !state_number(item(7), fields.offset) ||
            !state_number(item(8), fields.end_offset)) {
            return PyRef();
        }
        // Only at this point does the instance change, in a single step.
        store_annotation(data, std::move(fields));
        // __setstate__ returns None on success.
        return none();
    });
}

}  // namespace detail

}  // namespace ostrel::ffi
