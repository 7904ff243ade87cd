// Directive errors raised as Python exceptions: by the loads that expand
// directives and by the document methods that write included files back.
#pragma once

#include "directives/include_context.hpp"
#include "ffi/runtime/py_ref.hpp"

namespace ostrel::ffi {

// Raises a directive error as the exception of its kind (message, `file`,
// `line` and `column` when positioned, `include_stack`); returns an empty
// PyRef.
PyRef raise_directive_error(const IncludeError& error);

}  // namespace ostrel::ffi
