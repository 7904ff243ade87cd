/*
 * Defines OstrelAnnotatedDict, a heap type derived from dict whose instances place an
 * AnnotationData after the PyDictObject. Construction, traversal, clearing and deallocation defer
 * to dict's own slots and add only the annotation handling. make_annotated_dict builds an empty
 * instance through dict's tp_new and then stores the fields. Pickling and copying go through
 * __reduce__, which supplies the annotation state and an iterator over the items, and through the
 * shared __setstate__ that restores that state. annotation_data tells the dict apart from the
 * annotated list by PyDict_Check.
 */
#include "ffi/runtime/entry.hpp"
#include "ffi/values/annotated.hpp"
#include "ffi/values/type_support.hpp"

namespace ostrel::ffi {

namespace {

struct AnnotatedDictObject {
    PyDictObject dict;
    AnnotationData annotation;
};

constinit LazyObject annotated_dict_type_cell;
constinit InternedName kItemsName{"items"};

constexpr const char kAnnotatedDictDoc[] =
    "OstrelAnnotatedDict(*_args, **_kwargs)\n--\n\n"
    "A `dict` subclass carrying source-location metadata (`__line__`,\n"
    "`__column__`, `__file__`). Returned for mappings in annotated mode,\n"
    "mirroring Home Assistant's `NodeDictClass`.\n\n"
    "It is a genuine `dict` subclass: constructible (`OstrelAnnotatedDict()`),\n"
    "and round-trips through `copy`/`deepcopy`/`pickle` like any plain subclass,\n"
    "so consumers (voluptuous's `data.__class__()`, `copy`, serializers) can use it\n"
    "directly without converting to a built-in `dict` first. `module` is set so\n"
    "pickle can locate the class by reference.";

constexpr const char kReduceDoc[] =
    "__reduce__($self)\n--\n\n"
    "Drive `pickle` and, by fallback, `copy`/`deepcopy`: rebuild via the\n"
    "no-argument constructor, repopulate the entries through the dict-items\n"
    "iterator (so `copy` reuses values and `deepcopy` recurses into them), and\n"
    "restore the annotations via `__setstate__`.";

constexpr const char kSetStateDoc[] =
    "__setstate__($self, state)\n--\n\n"
    "Restore the source-location fields when unpickling or copying (the items\n"
    "are repopulated separately by the reduce protocol's dict-items iterator).";

// The arguments are dict's: the inherited __init__ fills the instance from
// them, so the class is called exactly like dict.
PyObject* annotated_dict_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
    // Memory from the allocator is zeroed, so an instance built by the Python constructor starts
    // with an empty annotation and needs no further setup here.
    return guarded([&] { return PyDict_Type.tp_new(type, args, kwargs); });
}

// (type(self), (), state, None, iter(self.items()))
PyObject* annotated_dict_reduce(PyObject* self, PyObject*) {
    return guarded([&]() -> PyRef {
        // The state is built first, so a failure here returns before self.items() is called.
        PyRef state = detail::annotation_state(self);
        if (!state) return state;
        // The name is interned once for the process; nullptr means the Python error is already
        // set.
        PyObject* items_name = kItemsName.get();
        if (!items_name) return PyRef();
        PyRef items = PyRef::steal(PyObject_CallMethodNoArgs(self, items_name));
        if (!items) return items;
        PyRef iterator = PyRef::steal(PyObject_GetIter(items.get()));
        if (!iterator) return iterator;
        PyRef no_args = PyRef::steal(PyTuple_New(0));
        if (!no_args) return no_args;
        // The fourth element is None because this class has no list items to restore.
        return PyRef::steal(PyTuple_Pack(5, reinterpret_cast<PyObject*>(Py_TYPE(self)), no_args.get(), state.get(),
                                         Py_None, iterator.get()));
    });
}

// A heap type's instances hold a reference to their type, so the type is visited before dict's own
// references.
int annotated_dict_traverse(PyObject* self, visitproc visit, void* arg) {
    return guarded([&] {
        // Py_VISIT returns a nonzero visitor result from the lambda at once, and guarded passes
        // integer results through unchanged.
        Py_VISIT(Py_TYPE(self));
        return PyDict_Type.tp_traverse(self, visit, arg);
    });
}

// The annotation holds only str references, which cannot form cycles, so only dict's entries are
// cleared here; the annotation is released in dealloc.
int annotated_dict_clear(PyObject* self) {
    return guarded([&] { return PyDict_Type.tp_clear(self); });
}

// A 10**6-deep nest of these must free without overflowing the C stack:
// the trashcan defers deallocations past a fixed depth. dict's own
// deallocator does the rest (its trashcan applies only to exact dicts).
void annotated_dict_dealloc(PyObject* self) {
    guarded([&] {
        // The object is untracked first, so the collector never reaches an object that is partly
        // freed.
        PyObject_GC_UnTrack(self);
        // The annotation references are released while the object is still intact, because dict's
        // deallocator frees the memory that holds them.
        Py_TRASHCAN_BEGIN(self, annotated_dict_dealloc) detail::clear_annotation(annotation_data(self));
        // The type must be read before the free; the instance's reference to the heap type is
        // dropped only after dict's deallocator has run.
        PyTypeObject* type = Py_TYPE(self);
        PyDict_Type.tp_dealloc(self);
        Py_DECREF(type);
        Py_TRASHCAN_END
    });
}

PyMethodDef annotated_dict_methods[] = {
    {"__reduce__", as_cfunction(annotated_dict_reduce), METH_NOARGS, kReduceDoc},
    {"__setstate__", as_cfunction(detail::annotation_setstate), METH_FASTCALL | METH_KEYWORDS, kSetStateDoc},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot annotated_dict_slots[] = {
    {Py_tp_doc, const_cast<char*>(kAnnotatedDictDoc)},
    {Py_tp_new, reinterpret_cast<void*>(annotated_dict_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(annotated_dict_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(annotated_dict_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(annotated_dict_clear)},
    {Py_tp_methods, annotated_dict_methods},
    {Py_tp_getset, detail::annotation_getset},
    {0, nullptr},
};

// Py_TPFLAGS_BASETYPE is absent, so the class cannot be subclassed. HAVE_GC matches dict, and
// basicsize covers the dict plus the annotation that follows it.
PyType_Spec annotated_dict_spec = {
    .name = "ostrel.OstrelAnnotatedDict",
    .basicsize = static_cast<int>(sizeof(AnnotatedDictObject)),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_HAVE_GC,
    .slots = annotated_dict_slots,
};

}  // namespace

PyTypeObject* annotated_dict_type() {
    return lazy_type(annotated_dict_type_cell, annotated_dict_spec, &PyDict_Type, "OstrelAnnotatedDict");
}

PyRef make_annotated_dict(AnnotationFields fields) {
    PyTypeObject* type = annotated_dict_type();
    PyRef no_args = PyRef::steal(PyTuple_New(0));
    if (!no_args) return no_args;
    // Calling dict's tp_new directly with empty arguments skips __init__ and yields an empty dict.
    PyRef self = PyRef::steal(PyDict_Type.tp_new(type, no_args.get(), nullptr));
    // The fields are stored only when allocation succeeded; on failure the empty PyRef is returned
    // with the error set.
    if (self) detail::store_annotation(annotation_data(self.get()), std::move(fields));
    return self;
}

AnnotationData* annotation_data(PyObject* self) {
    // PyDict_Check also accepts dict subclasses. `self` must be an instance of one of the two
    // annotated classes, so a dict here is always an AnnotatedDictObject, and anything else is
    // read as the list's type data.
    if (PyDict_Check(self)) return &reinterpret_cast<AnnotatedDictObject*>(self)->annotation;
    return static_cast<AnnotationData*>(PyObject_GetTypeData(self, annotated_list_type()));
}

}  // namespace ostrel::ffi
