// Plain value trees to Python objects: the last step of every plain load.
//
//   Null -> None, Bool -> bool, Int -> int, BigInt -> int (or str when the
//   interpreter refuses the digits), Float -> float, String -> str,
//   Timestamp -> date / datetime, Sequence -> list, Mapping -> dict,
//   Tagged -> the caller's callback applied to the converted inner value.
//
// The walk is post-order: children, and their tag callbacks, before the
// node's own callback; within a mapping each key before its value. Objects
// are built straight through the C API, and mapping keys that are strings
// come from a per-call KeyCache. A list or tuple is made only when all its
// items are: callbacks never meet a container with empty slots.
//
// A later mapping pair whose key is equal in Python (1, 1.0 and true all
// collide) replaces the value but keeps the first key object and its place:
// that is the dict's own insertion, after the decoder's duplicate policy has
// accepted the pair. A mapping whose "<<" merge keys waited for the tag
// callbacks (decode/merge_keys.hpp) still holds its merge markers: it is
// merged here, on the objects the callbacks made, by the rules the node
// trees' conversions merge by (node_to_python.hpp: merge_dict_into,
// apply_merge_key). NaNs copied from one node of the text (they carry its
// number, value/key_identity.hpp) become one object, as the node does on
// every other road, so they are one key. A collection used as a key becomes a tuple (a mapping
// key a tuple of (key, value) pairs), since dict keys must be hashable. A
// key whose hash fails with TypeError is the decode error "mapping key is
// not hashable in Python"; any other failure of the insertion (an interrupt
// raised by __hash__, memory exhaustion) reaches the caller unchanged.
//
// Trees can nest far deeper than the decoder's nesting limit through alias
// copies, so recursion goes through the recursion guard; a tuple key nested
// very deep is also inserted on a fresh stack segment, because hashing it
// recurses inside the interpreter.
//
// Everything here runs with the interpreter lock held. Results are new
// references; an empty PyRef means the Python error is set. An exception
// raised by a callback reaches the caller unchanged. A scalar that the
// interpreter fails to create (memory exhaustion) is an internal failure
// (Panic); containers report the interpreter's error.
#pragma once

#include <cstdint>
#include <string_view>

#include "ffi/convert/key_cache.hpp"
#include "ffi/runtime/py_ref.hpp"
#include "scanner/events.hpp"
#include "value/value.hpp"

namespace ostrel::ffi {

// The caller's custom-tag settings, built once per load call. The objects
// are borrowed from the call's arguments.
struct ConversionOptions {
    PyObject* tag_handler = nullptr;  // called as tag_handler(tag, value)
    PyObject* tags = nullptr;         // a dict (or subclass): tag -> callable
    bool passthrough_tag = false;     // unhandled tags give OstrelTag
    // Where a merge made here is reported when it copies more entries than
    // the alias budget allows (the decoded stream's merge_span).
    Span merge_span{};
};

// One document with a cache of its own.
PyRef value_to_python(const YamlValue& value, const ConversionOptions& options);

// The walk itself, with a cache the caller shares between documents.
PyRef value_to_python_inner(const YamlValue& value, const ConversionOptions& options, KeyCache& cache,
                            std::uint32_t depth);

// An integer beyond 64 bits from its decimal text ("_" separators allowed).
// Text the interpreter will not read (too many digits) comes back as a str.
PyRef bigint_to_python(std::string_view text);

PyRef timestamp_to_python(const YamlTimestamp& timestamp);

// Runs the callback for `tag` on `value` (consumed): `tags`, then
// `tag_handler`, then OstrelTag with passthrough, else the value unchanged.
PyRef apply_custom_tag(std::string_view tag, PyRef value, const ConversionOptions& options);

}  // namespace ostrel::ffi
