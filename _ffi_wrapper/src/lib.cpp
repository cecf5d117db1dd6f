// The extension module `_ffi_wrapper`.  Multi-phase initialisation: the
// definition below is all the interpreter sees at import; nothing of the
// library runs until the first call.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace {

int exec_module(PyObject* module) { return 0; }

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "_ffi_wrapper",
    "Document conversion between markup formats.",
    0,
    nullptr,
    module_slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__ffi_wrapper() { return PyModuleDef_Init(&module_def); }
