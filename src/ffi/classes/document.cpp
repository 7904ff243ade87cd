#include "ffi/classes/document.hpp"

#include "ffi/classes/type_support.hpp"
#include "ffi/runtime/entry.hpp"

namespace ostrel::ffi {

namespace {

constinit LazyObject document_type_cell;

constexpr const char kDocumentDoc[] =
    "A structure-preserving YAML document returned by `loads(..., OPT_ROUND_TRIP)`.\n\n"
    "Holds the rich AST (comments, styles, anchors, include boundaries) and, when\n"
    "loaded with includes, the `file_id` \u2192 source-path map used for write-back.";

void document_dealloc(PyObject* self) {
    guarded([&] { dealloc_plain_instance(self); });
}

PyType_Slot document_slots[] = {
    {Py_tp_doc, const_cast<char*>(kDocumentDoc)},
    {Py_tp_dealloc, reinterpret_cast<void*>(document_dealloc)},
    {0, nullptr},
};

PyType_Spec document_spec = {
    .name = "builtins.OstrelDocument",
    .basicsize = static_cast<int>(sizeof(DocumentObject)),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    .slots = document_slots,
};

}  // namespace

PyTypeObject* document_type() { return lazy_type(document_type_cell, document_spec, nullptr, "OstrelDocument"); }

}  // namespace ostrel::ffi
