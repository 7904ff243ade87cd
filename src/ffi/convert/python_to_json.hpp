// to_json's direct road: Python objects straight to JSON text, without a
// value tree in between.
//
// The exact built-in types that make up nearly all data (dict with str keys,
// list, tuple, str, int that fits 64 bits, float, bool, None) are written as
// they are walked. Anything else (subclasses, other key types, big ints,
// dates, tags, `default`, the fallback types) is encoded by the value encoder
// into a small tree and written by the JSON writer, so it comes out exactly
// as through the tree road. What the tree road guarantees, the walk keeps:
//  - the same order of visits (each key before its value, pairs and items in
//    order), so callbacks run in the same order and the same error wins;
//  - the entries of each dict and list are copied out, as strong references,
//    before any of them is written (a callback may change the container);
//  - the encoder's depth limit, counted the same way, and the recursion
//    guard every eighth level;
//  - an encoding failure anywhere wins over a failure of the JSON writer
//    (a collection used as a key): the latter is remembered, the walk goes
//    on, and it is raised only if the whole walk succeeded.
// Sorted keys are not written here: the tree road encodes every value before
// it orders them, and that order of callbacks is kept by taking that road.
//
// Runs with the interpreter lock held throughout.
#pragma once

#include "encode/byte_buffer.hpp"
#include "encode/json_writer.hpp"
#include "ffi/convert/from_python.hpp"

namespace ostrel::ffi {

// Appends the JSON text of `object`. False with the Python error set (the
// package's encode error for a collection key) on failure; `out` then holds
// a partial text to be discarded. `options.sort_keys` must be off.
bool write_python_json(PyObject* object, const EncodeContext& context, const JsonOptions& options,
                       ByteBuffer& out);

}  // namespace ostrel::ffi
