#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace {

int exec_module(PyObject* module) {
    PyObject* all = PyList_New(0);
    if (!all) return -1;
    int rc = PyModule_AddObjectRef(module, "__all__", all);
    Py_DECREF(all);
    return rc;
}

PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_ostrel", "", 0, nullptr, slots, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__ostrel(void) { return PyModuleDef_Init(&module_def); }
