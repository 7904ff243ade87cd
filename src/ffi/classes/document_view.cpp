#include "ffi/classes/handle_slots.hpp"

namespace ostrel::ffi {

namespace {

constinit LazyObject document_view_type_cell;

constexpr const char kDocumentViewDoc[] = "A live proxy onto a nested node of a [`OstrelDocument`], addressed by path.";

PyType_Slot document_view_slots[] = {
    {Py_tp_doc, const_cast<char*>(kDocumentViewDoc)},
    {Py_tp_dealloc, reinterpret_cast<void*>(handle_dealloc<DocumentViewObject>)},
    {Py_tp_traverse, reinterpret_cast<void*>(handle_traverse<DocumentViewObject>)},
    {Py_tp_clear, reinterpret_cast<void*>(handle_clear<DocumentViewObject>)},
    {0, nullptr},
};

PyType_Spec document_view_spec = {
    .name = "builtins.OstrelDocumentView",
    .basicsize = static_cast<int>(sizeof(DocumentViewObject)),
    .itemsize = 0,
    .flags = kHandleTypeFlags,
    .slots = document_view_slots,
};

}  // namespace

PyTypeObject* document_view_type() {
    return lazy_type(document_view_type_cell, document_view_spec, nullptr, "OstrelDocumentView");
}

}  // namespace ostrel::ffi
