// dump_includes and dump_includes_map: the included files of a document
// loaded with directives, as texts or written back.
//
// Both build the whole write-back map first (directives/include_writeback.hpp):
// one text per included file, the first of equal texts winning, two different
// texts for one file, or an edit inside files that a directory directive
// listed (never written back), refused with OstrelIncludeError before
// anything is written. The map keeps the order in which files first came. The document
// is borrowed for reading throughout, so no edit can come in between.
//
// dump_includes writes only the files whose text changed, each replaced
// atomically (roundtrip/atomic_file.hpp) at the path the file table recorded
// (`include_dir` is not consulted), and stops at the first failure: files
// written before stay written. The recorded paths are the canonical paths the
// files were read from: a link that has since appeared in one (the file or a
// directory swapped for a link) is refused, so a write never lands outside
// the place the file was read from.
#include "common/fill_message.hpp"
#include "directives/include_writeback.hpp"
#include "ffi/directive_errors.hpp"
#include "ffi/errors.hpp"
#include "ffi/functions/roads.hpp"
#include "ffi/messages.hpp"
#include "roundtrip/atomic_file.hpp"

namespace ostrel::ffi {

namespace {

// The write-back map of the document, or nothing with the exception set.
std::optional<std::vector<IncludeWrite>> writeback_map(const DocumentObject* doc) {
    const DocumentPayload& payload = *doc->payload;
    if (payload.files.size() == 0) {
        PyErr_SetString(PyExc_ValueError, messages::kNothingToWriteBack);
        return std::nullopt;
    }
    auto writes = collect_include_writeback(payload.documents, payload.files);
    if (!writes) {
        raise_directive_error(writes.error());
        return std::nullopt;
    }
    return std::move(*writes);
}

}  // namespace

PyRef run_dump_includes(DumpIncludesArgs& args) {
    std::optional<std::vector<IncludeWrite>> writes = writeback_map(args.doc);
    if (!writes) return PyRef();
    for (const IncludeWrite& write : *writes) {
        if (!write.changed) continue;
        if (auto written = write_file_atomic_in_place(write.path, write.text); !written) {
            std::string message = fill_message(messages::kCannotWrite, {write.path, written.error().text});
            PyRef text = text_to_str(message);
            if (text) PyErr_SetObject(PyExc_ValueError, text.get());
            return PyRef();
        }
    }
    return none();
}

PyRef run_dump_includes_map(DumpIncludesMapArgs& args) {
    std::optional<std::vector<IncludeWrite>> writes = writeback_map(args.doc);
    if (!writes) return PyRef();
    PyRef map = PyRef::steal(PyDict_New());
    if (!map) return PyRef();
    for (const IncludeWrite& write : *writes) {
        PyRef path = text_to_str(write.path);
        if (!path) return PyRef();
        PyRef text =
            PyRef::steal(PyBytes_FromStringAndSize(write.text.data(), static_cast<Py_ssize_t>(write.text.size())));
        if (!text || PyDict_SetItem(map.get(), path.get(), text.get()) != 0) return PyRef();
    }
    return map;
}

}  // namespace ostrel::ffi
