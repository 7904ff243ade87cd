// ostrel._annotated_scalars: OstrelAnnotatedStr, OstrelAnnotatedInt and
// OstrelAnnotatedFloat, the strings and numbers annotated loads return. Each
// is a genuine str, int or float that also carries where its scalar was
// loaded from. Loads make one per scalar, so construction is the hot path:
// the class is called through vectorcall with eleven positional arguments,
// which are checked and stored as plain numbers and str references.
//
// This module belongs to the package, not to _ostrel: the package re-exports
// the classes, and pickle finds them there (their module is "ostrel").
//
// Where the annotation lives: int's digits follow its header, so an int
// subclass cannot extend the instance layout. The annotation is therefore
// kept in front of the object, in the same allocation: the classes allocate
// and free their instances themselves (tp_alloc and tp_free), and the base
// type's constructor and destructor do the rest through them. This holds for
// the three classes alike. It needs instances to be untracked by the garbage
// collector (they hold only exact str objects, which can form no cycle) and
// the classes to be final: a subclass would allocate without the prefix.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "annotated_scalars_api.hpp"
#include "messages.hpp"

namespace ostrel::package {

namespace {

namespace msg = messages;

// The constructor's arguments, in call order.
enum Argument : std::size_t {
    kValue,
    kLine,
    kColumn,
    kFile,
    kEndLine,
    kEndColumn,
    kStyle,
    kSourceTag,
    kSourceTarget,
    kOffset,
    kEndOffset,
    kArgumentCount,
};

constexpr std::array<const char*, kArgumentCount> kArgumentNames = {
    "value", "line",       "column",        "file",   "end_line",   "end_column",
    "style", "source_tag", "source_target", "offset", "end_offset",
};

// Lines and columns count from 1, offsets from 0 in bytes; texts are exact
// str objects, or null when absent.
struct Annotation {
    std::size_t line;
    std::size_t column;
    std::size_t end_line;
    std::size_t end_column;
    std::size_t offset;
    std::size_t end_offset;
    PyObject* file;
    PyObject* style;
    PyObject* source_tag;
    PyObject* source_target;
};

// The prefix keeps the object at the allocator's alignment.
constexpr std::size_t kAlignment = alignof(std::max_align_t);
constexpr std::size_t kPrefix = (sizeof(Annotation) + kAlignment - 1) / kAlignment * kAlignment;

Annotation* annotation_of(PyObject* self) noexcept {
    return std::launder(reinterpret_cast<Annotation*>(reinterpret_cast<char*>(self) - kPrefix));
}

void release(Annotation& annotation) noexcept {
    Py_CLEAR(annotation.file);
    Py_CLEAR(annotation.style);
    Py_CLEAR(annotation.source_tag);
    Py_CLEAR(annotation.source_target);
}

// ---- Allocation: the base type's constructor allocates through tp_alloc,
// its destructor frees through tp_free.

PyObject* alloc_instance(PyTypeObject* type, Py_ssize_t items) noexcept {
    // As the interpreter's generic allocation: one spare item for the base
    // type's sentinel, the memory zeroed.
    if (type->tp_itemsize != 0 &&
        items >= static_cast<Py_ssize_t>((PY_SSIZE_T_MAX - kPrefix - static_cast<std::size_t>(type->tp_basicsize)) /
                                         static_cast<std::size_t>(type->tp_itemsize))) {
        return PyErr_NoMemory();
    }
    const std::size_t object_size = _PyObject_VAR_SIZE(type, items + 1);
    void* memory = PyObject_Malloc(kPrefix + object_size);
    if (!memory) return PyErr_NoMemory();
    std::memset(memory, 0, kPrefix + object_size);
    new (memory) Annotation{};
    PyObject* self = reinterpret_cast<PyObject*>(static_cast<char*>(memory) + kPrefix);
    // Both take a reference to the (heap) type for the instance.
    if (type->tp_itemsize == 0) return PyObject_Init(self, type);
    return reinterpret_cast<PyObject*>(PyObject_InitVar(reinterpret_cast<PyVarObject*>(self), type, items));
}

void free_instance(void* self) noexcept { PyObject_Free(static_cast<char*>(self) - kPrefix); }

void dealloc_instance(PyObject* self) noexcept {
    release(*annotation_of(self));
    PyTypeObject* type = Py_TYPE(self);
    type->tp_base->tp_dealloc(self);  // frees the base's own buffers, then tp_free
    Py_DECREF(type);
}

// ---- Construction.

const char* class_name(PyTypeObject* type) noexcept {
    const char* dot = std::strrchr(type->tp_name, '.');
    return dot ? dot + 1 : type->tp_name;
}

bool convert_number(PyTypeObject* type, PyObject* item, Argument argument, std::size_t& out) noexcept {
    if (PyLong_CheckExact(item)) {
        out = PyLong_AsSize_t(item);  // OverflowError when negative or beyond the machine word
        return !(out == static_cast<std::size_t>(-1) && PyErr_Occurred());
    }
    if (!PyIndex_Check(item)) {
        PyErr_Format(PyExc_TypeError, msg::kNumberArgumentType, class_name(type), kArgumentNames[argument],
                     Py_TYPE(item)->tp_name);
        return false;
    }
    PyObject* number = PyNumber_Index(item);
    if (!number) return false;
    out = PyLong_AsSize_t(number);
    Py_DECREF(number);
    return !(out == static_cast<std::size_t>(-1) && PyErr_Occurred());
}

bool convert_text(PyTypeObject* type, PyObject* item, Argument argument, PyObject*& out) noexcept {
    if (item == Py_None) return true;
    if (!PyUnicode_Check(item)) {
        PyErr_Format(PyExc_TypeError, msg::kTextArgumentType, class_name(type), kArgumentNames[argument],
                     Py_TYPE(item)->tp_name);
        return false;
    }
    // Kept as an exact str (a copy of a subclass instance).
    out = PyUnicode_CheckExact(item) ? Py_NewRef(item) : PyUnicode_FromObject(item);
    return out != nullptr;
}

// Strings laid out as the interpreter lays out its own compact ones: header
// and characters in one block. A str subclass without instance fields of its
// own (the annotation sits in front of the object) can be compact too, which
// spares the separate character buffer the base type's constructor makes
// for subclasses. Only for the interpreter versions whose layout this
// follows; elsewhere the base constructor does the work.
#if PY_VERSION_HEX >= 0x030C0000 && PY_VERSION_HEX < 0x030E0000 && !defined(Py_GIL_DISABLED)
#define OSTREL_COMPACT_STR_CLONE 1
#endif

#ifdef OSTREL_COMPACT_STR_CLONE
// A new compact instance of `type` for `length` characters of `kind`, its
// characters (and the terminator) left for the caller to write.
PyObject* new_compact_str(PyTypeObject* type, Py_ssize_t length, int kind, bool ascii) noexcept {
    const std::size_t header = ascii ? sizeof(PyASCIIObject) : sizeof(PyCompactUnicodeObject);
    const std::size_t data = (static_cast<std::size_t>(length) + 1) * static_cast<std::size_t>(kind);
    void* memory = PyObject_Malloc(kPrefix + header + data);
    if (!memory) return PyErr_NoMemory();
    std::memset(memory, 0, kPrefix + header);  // a non-ASCII string starts without its UTF-8 form
    new (memory) Annotation{};
    PyObject* self = reinterpret_cast<PyObject*>(static_cast<char*>(memory) + kPrefix);
    auto* object = reinterpret_cast<PyASCIIObject*>(self);
    object->length = length;
    object->hash = -1;
    object->state.interned = 0;
    object->state.kind = static_cast<unsigned>(kind);
    object->state.compact = 1;
    object->state.ascii = ascii ? 1 : 0;
    object->state.statically_allocated = 0;
    PyObject_Init(self, type);  // takes a reference to the (heap) type
    return self;
}

// A compact copy of the exact, compact str `value` as an instance of `type`.
PyObject* clone_compact_str(PyTypeObject* type, PyObject* value) noexcept {
    const Py_ssize_t length = PyUnicode_GET_LENGTH(value);
    const int kind = PyUnicode_KIND(value);
    PyObject* self = new_compact_str(type, length, kind, PyUnicode_IS_ASCII(value));
    if (!self) return nullptr;
    reinterpret_cast<PyASCIIObject*>(self)->hash = reinterpret_cast<PyASCIIObject*>(value)->hash;
    std::memcpy(PyUnicode_DATA(self), PyUnicode_DATA(value),
                (static_cast<std::size_t>(length) + 1) * static_cast<std::size_t>(kind));
    return self;
}

bool is_ascii(const char* data, std::size_t size) noexcept {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + i, 8);
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; i < size; ++i) {
        if (static_cast<unsigned char>(data[i]) & 0x80) return false;
    }
    return true;
}
#endif

// A new instance of `type` for `value`, taking over the references of
// `annotation` (released on failure).
PyObject* new_instance(PyTypeObject* type, PyObject* value, Annotation& annotation) noexcept {
    PyObject* self = nullptr;
#ifdef OSTREL_COMPACT_STR_CLONE
    if (type->tp_base == &PyUnicode_Type && PyUnicode_CheckExact(value) && PyUnicode_IS_COMPACT(value)) {
        self = clone_compact_str(type, value);
    } else
#endif
    {
        // The base type's constructor converts the value as str(value),
        // int(value) or float(value) would, and allocates the instance
        // through alloc_instance.
        PyObject* value_args = PyTuple_Pack(1, value);
        self = value_args ? type->tp_base->tp_new(type, value_args, nullptr) : nullptr;
        Py_XDECREF(value_args);
    }
    if (!self) {
        release(annotation);
        return nullptr;
    }
    *annotation_of(self) = annotation;  // the instance takes over the references
    return self;
}

// A new instance of `type` from the eleven arguments in call order.
PyObject* make_instance(PyTypeObject* type, PyObject* const* args) noexcept {
    Annotation annotation{};
    const bool converted = convert_number(type, args[kLine], kLine, annotation.line) &&
                           convert_number(type, args[kColumn], kColumn, annotation.column) &&
                           convert_text(type, args[kFile], kFile, annotation.file) &&
                           convert_number(type, args[kEndLine], kEndLine, annotation.end_line) &&
                           convert_number(type, args[kEndColumn], kEndColumn, annotation.end_column) &&
                           convert_text(type, args[kStyle], kStyle, annotation.style) &&
                           convert_text(type, args[kSourceTag], kSourceTag, annotation.source_tag) &&
                           convert_text(type, args[kSourceTarget], kSourceTarget, annotation.source_target) &&
                           convert_number(type, args[kOffset], kOffset, annotation.offset) &&
                           convert_number(type, args[kEndOffset], kEndOffset, annotation.end_offset);
    if (!converted) {
        release(annotation);
        return nullptr;
    }
    return new_instance(type, args[kValue], annotation);
}

using Bound = std::array<PyObject*, kArgumentCount>;

bool bind_positional(PyTypeObject* type, PyObject* const* args, Py_ssize_t count, Bound& bound) noexcept {
    if (count > static_cast<Py_ssize_t>(kArgumentCount)) {
        PyErr_Format(PyExc_TypeError, msg::kTooManyPositional, class_name(type),
                     static_cast<std::size_t>(kArgumentCount), count);
        return false;
    }
    for (Py_ssize_t i = 0; i < count; ++i) bound[static_cast<std::size_t>(i)] = args[i];
    return true;
}

bool bind_keyword(PyTypeObject* type, PyObject* name, PyObject* value, Bound& bound) noexcept {
    for (std::size_t i = 0; i < kArgumentCount; ++i) {
        if (PyUnicode_Check(name) && PyUnicode_CompareWithASCIIString(name, kArgumentNames[i]) == 0) {
            if (bound[i]) {
                PyErr_Format(PyExc_TypeError, msg::kArgumentTwice, class_name(type), kArgumentNames[i]);
                return false;
            }
            bound[i] = value;
            return true;
        }
    }
    PyErr_Format(PyExc_TypeError, msg::kUnknownKeyword, class_name(type), name);
    return false;
}

bool check_complete(PyTypeObject* type, const Bound& bound) noexcept {
    for (std::size_t i = 0; i < kArgumentCount; ++i) {
        if (!bound[i]) {
            PyErr_Format(PyExc_TypeError, msg::kMissingArgument, class_name(type), kArgumentNames[i], i + 1);
            return false;
        }
    }
    return true;
}

// Calling the class. Loads pass exactly eleven positional arguments: that
// call goes straight to make_instance.
PyObject* scalar_vectorcall(PyObject* callable, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) noexcept {
    PyTypeObject* type = reinterpret_cast<PyTypeObject*>(callable);
    const Py_ssize_t count = PyVectorcall_NARGS(nargsf);
    if (!kwnames && count == static_cast<Py_ssize_t>(kArgumentCount)) return make_instance(type, args);
    Bound bound{};
    if (!bind_positional(type, args, count, bound)) return nullptr;
    const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t i = 0; i < keywords; ++i) {
        if (!bind_keyword(type, PyTuple_GET_ITEM(kwnames, i), args[count + i], bound)) return nullptr;
    }
    if (!check_complete(type, bound)) return nullptr;
    return make_instance(type, bound.data());
}

// cls.__new__(cls, ...): the same arguments as a tuple and a dict.
PyObject* scalar_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
    Bound bound{};
    if (!bind_positional(type, PySequence_Fast_ITEMS(args), PyTuple_GET_SIZE(args), bound)) return nullptr;
    if (kwargs) {
        Py_ssize_t position = 0;
        PyObject* name = nullptr;
        PyObject* value = nullptr;
        while (PyDict_Next(kwargs, &position, &name, &value)) {
            if (!bind_keyword(type, name, value, bound)) return nullptr;
        }
    }
    if (!check_complete(type, bound)) return nullptr;
    return make_instance(type, bound.data());
}

// ---- Attributes.

template <std::size_t Annotation::*Field>
PyObject* get_number(PyObject* self, void*) noexcept {
    return PyLong_FromSize_t(annotation_of(self)->*Field);
}

PyObject* text_or_none(PyObject* text) noexcept { return text ? text : Py_None; }

template <PyObject* Annotation::*Field>
PyObject* get_text(PyObject* self, void*) noexcept {
    return Py_NewRef(text_or_none(annotation_of(self)->*Field));
}

bool source_tag_is(PyObject* self, const char* tag) noexcept {
    PyObject* source_tag = annotation_of(self)->source_tag;
    return source_tag && PyUnicode_CompareWithASCIIString(source_tag, tag) == 0;
}

PyObject* get_is_secret(PyObject* self, void*) noexcept { return PyBool_FromLong(source_tag_is(self, "!secret")); }

PyObject* get_is_env_var(PyObject* self, void*) noexcept { return PyBool_FromLong(source_tag_is(self, "!env_var")); }

PyObject* get_is_include(PyObject* self, void*) noexcept {
    for (const char* tag : {"!include", "!include_dir_list", "!include_dir_named", "!include_dir_merge_list",
                            "!include_dir_merge_named"}) {
        if (source_tag_is(self, tag)) Py_RETURN_TRUE;
    }
    Py_RETURN_FALSE;
}

PyGetSetDef scalar_getset[] = {
    {"__line__", get_number<&Annotation::line>, nullptr, "1-based start line of the scalar.", nullptr},
    {"__column__", get_number<&Annotation::column>, nullptr, "1-based start column of the scalar, in characters.",
     nullptr},
    {"__file__", get_text<&Annotation::file>, nullptr, "Path of the file the scalar was read from, or None.", nullptr},
    {"__end_line__", get_number<&Annotation::end_line>, nullptr,
     "1-based end line (just past the scalar's last character).", nullptr},
    {"__end_column__", get_number<&Annotation::end_column>, nullptr, "1-based end column, in characters.", nullptr},
    {"__style__", get_text<&Annotation::style>, nullptr,
     "How the scalar was written: \"plain\", \"single\", \"double\", \"literal\" or \"folded\".", nullptr},
    {"__source_tag__", get_text<&Annotation::source_tag>, nullptr,
     "The directive or custom tag that produced the scalar, or None.", nullptr},
    {"__source_target__", get_text<&Annotation::source_target>, nullptr,
     "The directive's argument (secret name, include path, environment-variable spec), or None.", nullptr},
    {"__offset__", get_number<&Annotation::offset>, nullptr, "0-based byte offset of the scalar's first character.",
     nullptr},
    {"__end_offset__", get_number<&Annotation::end_offset>, nullptr,
     "0-based byte offset just past the scalar's last character.", nullptr},
    {"is_secret", get_is_secret, nullptr, "Whether this node's value was produced by a `!secret` directive.", nullptr},
    {"is_env_var", get_is_env_var, nullptr, "Whether this node's value was produced by an `!env_var` directive.",
     nullptr},
    {"is_include", get_is_include, nullptr, "Whether this node's value was produced by any `!include` directive.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- Copy and pickle.

// The value as an instance of the exact base type.
PyObject* plain_value(PyObject* self) noexcept {
    if (PyUnicode_Check(self)) return PyUnicode_FromObject(self);
    if (PyLong_Check(self)) return PyNumber_Index(self);
    return PyFloat_FromDouble(PyFloat_AS_DOUBLE(self));
}

// (type(self), (value, line, column, file, end_line, end_column, style,
// source_tag, source_target, offset, end_offset)): unpickling calls the
// class as loads do.
PyObject* scalar_reduce(PyObject* self, PyObject*) noexcept {
    const Annotation* a = annotation_of(self);
    using Number = unsigned long long;
    return Py_BuildValue("O(NKKOKKOOOKK)", reinterpret_cast<PyObject*>(Py_TYPE(self)), plain_value(self),
                         static_cast<Number>(a->line), static_cast<Number>(a->column), text_or_none(a->file),
                         static_cast<Number>(a->end_line), static_cast<Number>(a->end_column), text_or_none(a->style),
                         text_or_none(a->source_tag), text_or_none(a->source_target), static_cast<Number>(a->offset),
                         static_cast<Number>(a->end_offset));
}

// Instances are immutable: a copy, shallow or deep, is the instance itself.
PyObject* scalar_copy(PyObject* self, PyObject*) noexcept { return Py_NewRef(self); }

PyObject* scalar_deepcopy(PyObject* self, PyObject*) noexcept { return Py_NewRef(self); }

PyMethodDef scalar_methods[] = {
    {"__reduce__", scalar_reduce, METH_NOARGS, "Pickle by the class and the eleven constructor arguments."},
    {"__copy__", scalar_copy, METH_NOARGS, "The instance itself: it is immutable."},
    {"__deepcopy__", scalar_deepcopy, METH_O, "The instance itself: it is immutable."},
    {nullptr, nullptr, 0, nullptr},
};

// ---- The classes.

#define OSTREL_SCALAR_SIGNATURE \
    "(value, line, column, file, end_line, end_column, style, source_tag, source_target, offset, end_offset)\n--\n\n"

constexpr const char kStrDoc[] = "OstrelAnnotatedStr" OSTREL_SCALAR_SIGNATURE
                                 "A ``str`` carrying the source position of the scalar it was loaded from.";
constexpr const char kIntDoc[] = "OstrelAnnotatedInt" OSTREL_SCALAR_SIGNATURE
                                 "An ``int`` carrying the source position of the scalar it was loaded from.";
constexpr const char kFloatDoc[] = "OstrelAnnotatedFloat" OSTREL_SCALAR_SIGNATURE
                                   "A ``float`` carrying the source position of the scalar it was loaded from.";

#undef OSTREL_SCALAR_SIGNATURE

std::array<PyType_Slot, 8> scalar_slots(const char* doc) {
    return {{
        {Py_tp_doc, const_cast<char*>(doc)},
        {Py_tp_new, reinterpret_cast<void*>(scalar_new)},
        {Py_tp_alloc, reinterpret_cast<void*>(alloc_instance)},
        {Py_tp_free, reinterpret_cast<void*>(free_instance)},
        {Py_tp_dealloc, reinterpret_cast<void*>(dealloc_instance)},
        {Py_tp_methods, scalar_methods},
        {Py_tp_getset, scalar_getset},
        {0, nullptr},
    }};
}

// Final (no Py_TPFLAGS_BASETYPE), immutable, and not tracked by the garbage
// collector; the base type's instance size is inherited. The names put the
// classes in the package's module, where pickle looks them up.
constexpr unsigned kScalarFlags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE;

std::array<PyType_Slot, 8> str_slots = scalar_slots(kStrDoc);
std::array<PyType_Slot, 8> int_slots = scalar_slots(kIntDoc);
std::array<PyType_Slot, 8> float_slots = scalar_slots(kFloatDoc);
PyType_Spec str_spec{"ostrel.OstrelAnnotatedStr", 0, 0, kScalarFlags, str_slots.data()};
PyType_Spec int_spec{"ostrel.OstrelAnnotatedInt", 0, 0, kScalarFlags, int_slots.data()};
PyType_Spec float_spec{"ostrel.OstrelAnnotatedFloat", 0, 0, kScalarFlags, float_slots.data()};

struct ScalarClass {
    const char* name;
    PyTypeObject* base;
    PyType_Spec* spec;
};

const std::array<ScalarClass, 3> kScalarClasses = {{
    {"OstrelAnnotatedStr", &PyUnicode_Type, &str_spec},
    {"OstrelAnnotatedInt", &PyLong_Type, &int_spec},
    {"OstrelAnnotatedFloat", &PyFloat_Type, &float_spec},
}};

// ---- The C entry (annotated_scalars_api.hpp).

// The annotation the C entry's fields describe, with new references.
Annotation annotation_from(const ScalarFields* fields) noexcept {
    return Annotation{
        .line = fields->line,
        .column = fields->column,
        .end_line = fields->end_line,
        .end_column = fields->end_column,
        .offset = fields->offset,
        .end_offset = fields->end_offset,
        .file = Py_XNewRef(fields->file),
        .style = Py_XNewRef(fields->style),
        .source_tag = Py_XNewRef(fields->source_tag),
        .source_target = Py_XNewRef(fields->source_target),
    };
}

PyObject* api_make(PyObject* cls, PyObject* value, const ScalarFields* fields) noexcept {
    Annotation annotation = annotation_from(fields);
    return new_instance(reinterpret_cast<PyTypeObject*>(cls), value, annotation);
}

PyObject* api_make_str(PyObject* cls, const char* utf8, Py_ssize_t size, const ScalarFields* fields) noexcept {
#ifdef OSTREL_COMPACT_STR_CLONE
    if (is_ascii(utf8, static_cast<std::size_t>(size))) {
        PyObject* self = new_compact_str(reinterpret_cast<PyTypeObject*>(cls), size, PyUnicode_1BYTE_KIND, true);
        if (!self) return nullptr;
        char* data = static_cast<char*>(PyUnicode_DATA(self));
        std::memcpy(data, utf8, static_cast<std::size_t>(size));
        data[size] = '\0';
        *annotation_of(self) = annotation_from(fields);
        return self;
    }
#endif
    PyObject* value = PyUnicode_DecodeUTF8(utf8, size, nullptr);
    if (!value) return nullptr;
    PyObject* self = api_make(cls, value, fields);
    Py_DECREF(value);
    return self;
}

// The capsule owns its API, and the API a reference to each class.
void release_api(PyObject* capsule) noexcept {
    auto* api = static_cast<AnnotatedScalarsApi*>(PyCapsule_GetPointer(capsule, kApiCapsuleName));
    if (!api) {
        PyErr_Clear();
        return;
    }
    for (PyObject* cls : api->classes) Py_XDECREF(cls);
    delete api;
}

int module_exec(PyObject* module) noexcept {
    auto* api =
        new (std::nothrow) AnnotatedScalarsApi{kApiVersion, sizeof(AnnotatedScalarsApi), {}, api_make, api_make_str};
    if (!api) {
        PyErr_NoMemory();
        return -1;
    }
    PyObject* capsule = PyCapsule_New(api, kApiCapsuleName, release_api);
    if (!capsule) {
        delete api;
        return -1;
    }
    for (std::size_t i = 0; i < kScalarClasses.size(); ++i) {
        const ScalarClass& scalar = kScalarClasses[i];
        PyObject* type = PyType_FromModuleAndSpec(module, scalar.spec, reinterpret_cast<PyObject*>(scalar.base));
        if (!type) {
            Py_DECREF(capsule);
            return -1;
        }
        reinterpret_cast<PyTypeObject*>(type)->tp_vectorcall = scalar_vectorcall;
        api->classes[i] = Py_NewRef(type);
        const int added = PyModule_AddObjectRef(module, scalar.name, type);
        Py_DECREF(type);
        if (added < 0) {
            Py_DECREF(capsule);
            return -1;
        }
    }
    const int added = PyModule_AddObjectRef(module, "_C_API", capsule);
    Py_DECREF(capsule);
    return added;
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {0, nullptr},
};

PyModuleDef module_definition = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "ostrel._annotated_scalars",
    .m_doc = "The annotated scalar classes of the ostrel package.",
    .m_size = 0,
    .m_methods = nullptr,
    .m_slots = module_slots,
    .m_traverse = nullptr,
    .m_clear = nullptr,
    .m_free = nullptr,
};

}  // namespace

}  // namespace ostrel::package

PyMODINIT_FUNC PyInit__annotated_scalars(void) { return PyModuleDef_Init(&ostrel::package::module_definition); }
