// Writers that take a round-trip document or view through its plain values
// (to_json of either, dumps of a view) write every alias expanded: the
// plain values share one object per anchor, but the text repeats it. An
// alias bomb would be built out in full there, so they first measure the
// expansion (nodes/alias_expansion.hpp, without copying) and refuse what
// the plain decoder would refuse: more nodes copied through aliases, across
// the documents, than its alias node budget beyond the documents' own.
// Aliases inside one another are not limited here: the encoder's depth
// limit is.
#pragma once

#include <Python.h>

#include "roundtrip/document_payload.hpp"

namespace ostrel::ffi {

// False with ValueError "alias expansion too large" set when the documents
// of `payload` expand past the limit.
bool check_document_expansion(const DocumentPayload& payload);

// The same for the node an OstrelDocumentView stands for; true when it
// stands for nothing (reading it raises its own error), false with the
// error set when it cannot be borrowed.
bool check_view_expansion(PyObject* view);

}  // namespace ostrel::ffi
