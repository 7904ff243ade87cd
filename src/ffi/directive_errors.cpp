/*
 * Converts the directive code's IncludeError into the view the error module reads, then raises it.
 * The frames become a local vector of views over the original strings. That vector lives until the
 * exception is built, and the exception copies those strings into Python objects.
 */
#include "ffi/directive_errors.hpp"

#include <vector>

#include "ffi/errors.hpp"

namespace ostrel::ffi {

namespace {

// The two enumerations number the kinds alike.
static_assert(static_cast<int>(ostrel::IncludeErrorKind::IncludeNotFound) ==
              static_cast<int>(IncludeErrorKind::IncludeNotFound));
static_assert(static_cast<int>(ostrel::IncludeErrorKind::InvalidDirective) ==
              static_cast<int>(IncludeErrorKind::InvalidDirective));
static_assert(static_cast<int>(ostrel::IncludeErrorKind::FileParse) == static_cast<int>(IncludeErrorKind::FileParse));

// A plain cast, which works because both enumerations give their kinds the same numbers; the
// asserts above check three of them.
IncludeErrorKind view_kind(ostrel::IncludeErrorKind kind) { return static_cast<IncludeErrorKind>(kind); }

}  // namespace

PyRef raise_directive_error(const IncludeError& error) {
    std::vector<IncludeFrameView> frames;
    frames.reserve(error.include_stack.size());
    for (const IncludeFrame& frame : error.include_stack) frames.push_back(IncludeFrameView{frame.file, frame.line});
    return raise_include_error(IncludeErrorView{
        .kind = view_kind(error.kind),
        .position = error.position,
        .message = error.message,
        .file = error.file,
        .include_stack = frames,
    });
}

}  // namespace ostrel::ffi
