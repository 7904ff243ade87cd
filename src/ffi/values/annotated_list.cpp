/*
 * Defines OstrelAnnotatedList, a heap subclass of list that keeps an AnnotationData block after
 * the list layout. Creating, traversing, clearing and freeing the items all go through list's own
 * slots. The read-only attributes and __setstate__ come from the shared annotation code.
 * make_annotated_list is the native path: it makes an empty instance without calling __init__,
 * then stores the fields into it.
 */
#include "ffi/runtime/entry.hpp"
#include "ffi/values/annotated.hpp"
#include "ffi/values/type_support.hpp"

namespace ostrel::ffi {

namespace {

// Holds the type once it is made; it is filled on the first call of annotated_list_type.
constinit LazyObject annotated_list_type_cell;

constexpr const char kAnnotatedListDoc[] =
    "OstrelAnnotatedList(*_args, **_kwargs)\n--\n\n"
    "A `list` subclass carrying source-location metadata, mirroring Home\n"
    "Assistant's `NodeListClass`. Like [`OstrelAnnotatedDict`], it is a genuine\n"
    "`list` subclass: constructible and `copy`/`deepcopy`/`pickle`-able.";

constexpr const char kReduceDoc[] =
    "__reduce__($self)\n--\n\n"
    "Drive `pickle`/`copy`/`deepcopy`: rebuild empty, repopulate through the\n"
    "list-items iterator, restore annotations via `__setstate__`.";

constexpr const char kSetStateDoc[] =
    "__setstate__($self, state)\n--\n\n"
    "Restore the source-location fields when unpickling or copying.";

// The arguments are list's: the inherited __init__ fills the instance.
PyObject* annotated_list_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    return guarded([&] { return PyList_Type.tp_new(type, args, kwargs); });
}

// (type(self), (), state, iter(self), None)
PyObject* annotated_list_reduce(PyObject* self, PyObject*) {
    // Copy and pickle call the type with no arguments to get an empty list, add the items from the
    // iterator, and hand the nine-element state to __setstate__. The trailing None means there are
    // no dict items.
    return guarded([&]() -> PyRef {
        PyRef state = detail::annotation_state(self);
        // Each step stops at the first empty result and returns it, so the error from the failed
        // call stays set.
        if (!state) return state;
        PyRef iterator = PyRef::steal(PyObject_GetIter(self));
        if (!iterator) return iterator;
        PyRef no_args = PyRef::steal(PyTuple_New(0));
        if (!no_args) return no_args;
        return PyRef::steal(PyTuple_Pack(5, reinterpret_cast<PyObject*>(Py_TYPE(self)), no_args.get(), state.get(),
                                         iterator.get(), Py_None));
    });
}

int annotated_list_traverse(PyObject* self, visitproc visit, void* arg) {
    return guarded([&] {
        // A heap-type instance holds a reference to its type, so the collector must see that
        // reference; list's traverse then visits the items.
        Py_VISIT(Py_TYPE(self));
        return PyList_Type.tp_traverse(self, visit, arg);
    });
}

int annotated_list_clear(PyObject* self) {
    // Only the items can form cycles, because the annotation holds nothing but str objects, and
    // dealloc releases those.
    return guarded([&] { return PyList_Type.tp_clear(self); });
}

// See the dict: the trashcan bounds the depth of nested deallocations.
void annotated_list_dealloc(PyObject* self) {
    guarded([&] {
        // The instance is untracked before anything is torn down, so the collector never walks a
        // half-freed instance.
        PyObject_GC_UnTrack(self);
        Py_TRASHCAN_BEGIN(self, annotated_list_dealloc) detail::clear_annotation(annotation_data(self));
        // The type is read before list's dealloc frees the memory, then released as the instance's
        // reference to its heap type.
        PyTypeObject* type = Py_TYPE(self);
        PyList_Type.tp_dealloc(self);
        Py_DECREF(type);
        Py_TRASHCAN_END
    });
}

PyMethodDef annotated_list_methods[] = {
    {"__reduce__", as_cfunction(annotated_list_reduce), METH_NOARGS, kReduceDoc},
    {"__setstate__", as_cfunction(detail::annotation_setstate), METH_FASTCALL | METH_KEYWORDS, kSetStateDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot annotated_list_slots[] = {
    {Py_tp_doc, const_cast<char*>(kAnnotatedListDoc)},
    {Py_tp_new, reinterpret_cast<void*>(annotated_list_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(annotated_list_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(annotated_list_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(annotated_list_clear)},
    {Py_tp_methods, annotated_list_methods},
    {Py_tp_getset, detail::annotation_getset},
    {0, nullptr},
};

// A negative size asks for opaque type data after the list layout.
PyType_Spec annotated_list_spec = {
    .name = "ostrel.OstrelAnnotatedList",
    .basicsize = -static_cast<int>(sizeof(AnnotationData)),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_HAVE_GC,
    .slots = annotated_list_slots,
};

}  // namespace

PyTypeObject* annotated_list_type() {
    // The type is based on list; the first call makes it, and later calls return the cached one.
    return lazy_type(annotated_list_type_cell, annotated_list_spec, &PyList_Type, "OstrelAnnotatedList");
}

PyRef make_annotated_list(AnnotationFields fields) {
    PyTypeObject* type = annotated_list_type();
    PyRef no_args = PyRef::steal(PyTuple_New(0));
    if (!no_args) return no_args;
    // Calling list's __new__ with empty arguments gives an empty instance and skips __init__. On
    // failure, the empty result passes straight back with its error.
    PyRef self = PyRef::steal(PyList_Type.tp_new(type, no_args.get(), nullptr));
    if (self) detail::store_annotation(annotation_data(self.get()), std::move(fields));
    return self;
}

}  // namespace ostrel::ffi
