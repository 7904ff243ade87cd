// The bytes object a writer's text ends up in (dumps, to_json).
//
// A large text is written straight into its bytes object, sized from the
// value tree (its nodes and strings take a little more than the text in
// nearly every case) and cut to length after: no copy of the whole text at
// the end. A text that outgrows it moves on to a buffer of its own and is
// copied out, as small texts are from the thread's spare buffer.
#pragma once

#include <cstddef>

#include "common/byte_buffer.hpp"
#include "ffi/runtime/py_ref.hpp"

namespace ostrel::ffi {

struct PresizedOutput {
    PyRef bytes;               // empty: the text is small, or no memory for the estimate
    std::size_t capacity = 0;  // the bytes the writer may fill
};

// A bytes object to write the text of a tree into; `tree_bytes` counts the
// tree's arena and the long texts it holds without copying.
PresizedOutput presize_output(std::size_t tree_bytes);

// The text in `out` as a bytes object: `presized` cut to length when the
// text stayed in it, a copy otherwise (the buffer goes back to the thread).
// Empty with the Python error set on failure.
PyRef finish_output(ByteBuffer&& out, PresizedOutput&& presized);

}  // namespace ostrel::ffi
