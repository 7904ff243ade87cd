/*
 * Defines OstrelTag, a garbage-collected heap type that holds a tag string and any value. Python
 * code builds one through tag_new, which checks that the tag is a str with a UTF-8 form; native
 * code builds one from UTF-8 bytes through make_tag. Both paths end in new_tag_instance. The tag
 * is fixed once set, but the collector can clear the value, so readers go through tag_value, which
 * then gives None. __reduce__ rebuilds through the constructor, so copies and unpickled tags pass
 * the same checks.
 */
#include "ffi/values/tag.hpp"

#include <array>

#include "ffi/arguments.hpp"
#include "ffi/messages.hpp"
#include "ffi/runtime/entry.hpp"
#include "ffi/values/type_support.hpp"

namespace ostrel::ffi {

namespace {

// Caches the type; it is made on the first call of tag_type.
constinit LazyObject tag_type_cell;

constexpr const char kTagDoc[] =
    "OstrelTag(tag, value)\n--\n\n"
    "A custom-tagged YAML value, returned when `OPT_PASSTHROUGH_TAG` is set and\n"
    "accepted by `dumps` to emit a `!tag value` back out.\n\n"
    "Holds the original tag (e.g. `!mytag`) and the resolved inner `value`.";

TagObject* as_tag(PyObject* self) { return reinterpret_cast<TagObject*>(self); }

// A fresh instance of the tag type; takes both references.
PyRef new_tag_instance(PyRef tag, PyRef value) {
    PyTypeObject* type = tag_type();
    // Allocates through the type's tp_alloc and fills the two fields directly, without tag_new's
    // checks.
    PyRef self = PyRef::steal(type->tp_alloc(type, 0));
    if (!self) return self;
    as_tag(self.get())->tag = tag.release();
    as_tag(self.get())->value = value.release();
    return self;
}

constexpr std::array<const char*, 2> kNewNames = {"tag", "value"};
// Both tag and value are required, and each may be given by position or by keyword.
constexpr Signature kNewSignature{
    .function = "OstrelTag", .names = kNewNames, .positional_only = 0, .positional = 2, .required = 2};

PyObject* tag_new(PyTypeObject*, PyObject* args, PyObject* kwargs) {
    return guarded([&]() -> PyRef {
        std::array<PyObject*, 2> bound{};
        if (!bind_arguments(kNewSignature, args, kwargs, bound)) return PyRef();
        // For example, OstrelTag(1, 2) fails here with a TypeError that names int.
        if (!PyUnicode_Check(bound[0])) {
            PyErr_Format(PyExc_TypeError, messages::kTagArgumentType, Py_TYPE(bound[0])->tp_name);
            return PyRef();
        }
        // The tag is kept as UTF-8 text: a str that has none (a lone
        // surrogate) is refused here rather than when it is written out.
        if (!PyUnicode_AsUTF8AndSize(bound[0], nullptr)) return PyRef();
        PyRef tag = PyRef::steal(PyUnicode_FromObject(bound[0]));  // exact str
        if (!tag) return tag;
        return new_tag_instance(std::move(tag), PyRef::borrow(bound[1]));
    });
}

PyObject* tag_get_tag(PyObject* self, void*) {
    // The tag is never cleared, so it is returned as it stands.
    return guarded([&] { return PyRef::borrow(as_tag(self)->tag); });
}

PyObject* tag_get_value(PyObject* self, void*) {
    return guarded([&] { return PyRef::borrow(tag_value(self)); });
}

PyObject* tag_repr(PyObject* self) {
    // Only the tag is shown and the value is written as "...", giving, for example,
    // OstrelTag('!mytag', ...).
    return guarded([&] { return PyRef::steal(PyUnicode_FromFormat("OstrelTag('%U', ...)", as_tag(self)->tag)); });
}

// (OstrelTag, (tag, value)): copy, deepcopy and pickle rebuild through the
// constructor, so loaded data holding tags survives all three.
PyObject* tag_reduce(PyObject* self, PyObject*) {
    return guarded([&] {
        // tag_value supplies None for a cleared value, so the rebuilt tag then holds None.
        return PyRef::steal(
            Py_BuildValue("O(OO)", reinterpret_cast<PyObject*>(Py_TYPE(self)), as_tag(self)->tag, tag_value(self)));
    });
}

int tag_traverse(PyObject* self, visitproc visit, void* arg) {
    return guarded([&] {
        Py_VISIT(Py_TYPE(self));
        // Only the value is visited: the tag is an exact str, which holds no references.
        Py_VISIT(as_tag(self)->value);
        return 0;
    });
}

int tag_clear(PyObject* self) {
    return guarded([&] {
        // Only the value is cleared to break a cycle; the tag stays in place for tag_text and
        // repr.
        Py_CLEAR(as_tag(self)->value);
        return 0;
    });
}

// Tags can nest arbitrarily deep (a tag whose value holds a tag ...): the
// trashcan turns the chain of deallocations into bounded-depth batches.
void tag_dealloc(PyObject* self) {
    guarded([&] {
        PyObject_GC_UnTrack(self);
        Py_TRASHCAN_BEGIN(self, tag_dealloc) Py_CLEAR(as_tag(self)->tag);
        Py_CLEAR(as_tag(self)->value);
        dealloc_plain_instance(self);
        Py_TRASHCAN_END
    });
}

PyGetSetDef tag_getset[] = {
    {"tag", tag_get_tag, nullptr, nullptr, nullptr},
    {"value", tag_get_value, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMethodDef tag_methods[] = {
    {"__reduce__", as_cfunction(tag_reduce), METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot tag_slots[] = {
    {Py_tp_doc, const_cast<char*>(kTagDoc)},
    {Py_tp_new, reinterpret_cast<void*>(tag_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(tag_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(tag_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(tag_clear)},
    {Py_tp_repr, reinterpret_cast<void*>(tag_repr)},
    {Py_tp_getset, tag_getset},
    {Py_tp_methods, tag_methods},
    {0, nullptr},
};

PyType_Spec tag_spec = {
    .name = "builtins.OstrelTag",
    .basicsize = static_cast<int>(sizeof(TagObject)),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_HAVE_GC,
    .slots = tag_slots,
};

}  // namespace

// A nullptr base makes the type derive from object.
PyTypeObject* tag_type() { return lazy_type(tag_type_cell, tag_spec, nullptr, "OstrelTag"); }

PyRef make_tag(std::string_view tag, PyRef value) {
    // Decoding is strict UTF-8, so invalid bytes fail here with UnicodeDecodeError.
    PyRef text = PyRef::steal(PyUnicode_DecodeUTF8(tag.data(), static_cast<Py_ssize_t>(tag.size()), nullptr));
    if (!text) return text;
    return new_tag_instance(std::move(text), std::move(value));
}

std::string_view tag_text(PyObject* tag) noexcept {
    Py_ssize_t size = 0;
    // The str was checked to be UTF-8 encodable when the tag was made.
    const char* data = PyUnicode_AsUTF8AndSize(as_tag(tag)->tag, &size);
    // Gives an empty view if the text cannot be encoded.
    return data ? std::string_view(data, static_cast<std::size_t>(size)) : std::string_view();
}

PyObject* tag_value(PyObject* tag) noexcept {
    PyObject* value = as_tag(tag)->value;
    // The value is nullptr only after tag_clear, and then reads as None.
    return value ? value : Py_None;
}

}  // namespace ostrel::ffi
