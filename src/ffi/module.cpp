// The extension module `_ostrel`: its definition for multi-phase
// initialisation and its one execution step.
//
// The module keeps no state of its own. Everything it holds (types,
// imported exception classes, interned names) is process-wide and made on
// first use, which is why it refuses to load into a sub-interpreter: those
// objects must not be shared across interpreters.
//
// The execution step adds, in this order, the eight functions, the 34 OPT_
// constants and the six classes, appending each name to `__all__`. It stops
// at the first failure and leaves what it added on the half-built module.
#include <string>
#include <string_view>

#include "ffi/classes/document.hpp"
#include "ffi/functions/definitions.hpp"
#include "ffi/messages.hpp"
#include "ffi/options.hpp"
#include "ffi/runtime/entry.hpp"
#include "ffi/runtime/lazy_cell.hpp"
#include "ffi/values/annotated.hpp"
#include "ffi/values/tag.hpp"

namespace ostrel::ffi {

namespace {

constinit InternedName kAllName{"__all__"};
constinit InternedName kNameName{"__name__"};

// The module's __all__ list, made (and stored) when the module has none.
PyRef module_all(PyObject* module) {
    PyObject* all_name = kAllName.get();
    if (!all_name) return PyRef();
    PyRef all = PyRef::steal(PyObject_GetAttr(module, all_name));
    if (!all) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return all;
        PyErr_Clear();
        all = PyRef::steal(PyList_New(0));
        if (!all || PyObject_SetAttr(module, all_name, all.get()) < 0) return PyRef();
        return all;
    }
    if (!PyList_Check(all.get())) {
        PyErr_Format(PyExc_TypeError, messages::kNotAList, Py_TYPE(all.get())->tp_name);
        return PyRef();
    }
    return all;
}

// Appends `name` to __all__, then sets the attribute.
bool add_to_module(PyObject* module, PyObject* name, PyObject* value) {
    PyRef all = module_all(module);
    if (!all) return false;
    if (PyList_Append(all.get(), name) < 0) panic("could not append __name__ to __all__");
    return PyObject_SetAttr(module, name, value) == 0;
}

bool add_function(PyObject* module, PyObject* module_name, PyMethodDef& definition) {
    PyRef function = PyRef::steal(PyCFunction_NewEx(&definition, module, module_name));
    if (!function) return false;
    PyObject* name_attribute = kNameName.get();
    if (!name_attribute) return false;
    PyRef name = PyRef::steal(PyObject_GetAttr(function.get(), name_attribute));
    if (!name) return false;
    return add_to_module(module, name.get(), function.get());
}

bool add_option_constant(PyObject* module, std::string_view name, OptionWord value) {
    PyRef key = PyRef::steal(PyUnicode_FromStringAndSize(name.data(), static_cast<Py_ssize_t>(name.size())));
    if (!key) panic("could not make the name of an option constant");
    PyRef number = PyRef::steal(PyLong_FromUnsignedLongLong(value));
    if (!number) panic("could not make the value of an option constant");
    return add_to_module(module, key.get(), number.get());
}

bool add_class(PyObject* module, const char* name, PyTypeObject* type) {
    PyRef key = PyRef::steal(PyUnicode_FromString(name));
    if (!key) panic("could not make the name of a class");
    return add_to_module(module, key.get(), reinterpret_cast<PyObject*>(type));
}

int module_exec(PyObject* module) {
    return guarded([&]() -> int {
        if (PyInterpreterState_Get() != PyInterpreterState_Main()) {
            PyErr_SetString(PyExc_ImportError, messages::kSubInterpreters);
            return -1;
        }
        if (!PyModule_Check(module)) {
            PyErr_Format(PyExc_TypeError, messages::kNotAModule, Py_TYPE(module)->tp_name);
            return -1;
        }
        PyRef module_name = PyRef::steal(PyModule_GetNameObject(module));
        if (!module_name) return -1;
        for (PyMethodDef& definition : module_function_definitions()) {
            if (!add_function(module, module_name.get(), definition)) return -1;
        }
        for (const OptionFlag& flag : kOptionFlags) {
            if (!add_option_constant(module, flag.name, flag.value)) return -1;
        }
        if (!add_class(module, "OstrelDocument", document_type())) return -1;
        if (!add_class(module, "OstrelDocumentView", document_view_type())) return -1;
        if (!add_class(module, "OstrelNode", node_type())) return -1;
        if (!add_class(module, "OstrelTag", tag_type())) return -1;
        if (!add_class(module, "OstrelAnnotatedDict", annotated_dict_type())) return -1;
        if (!add_class(module, "OstrelAnnotatedList", annotated_list_type())) return -1;
        return 0;
    });
}

// One execution slot and nothing else: no declaration of sub-interpreter
// support and none of running without the interpreter lock.
PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {0, nullptr},
};

PyModuleDef module_definition = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "_ostrel",
    .m_doc = "",
    .m_size = 0,
    .m_methods = nullptr,
    .m_slots = module_slots,
    .m_traverse = nullptr,
    .m_clear = nullptr,
    .m_free = nullptr,
};

}  // namespace

}  // namespace ostrel::ffi

PyMODINIT_FUNC PyInit__ostrel(void) { return PyModuleDef_Init(&ostrel::ffi::module_definition); }
