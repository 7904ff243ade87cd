// Binding and converting the arguments of calls from Python.
//
// Module functions take their first parameter by position only and every
// other one by keyword only, all optional with None meaning "not given".
// Methods and constructors take positional-or-keyword parameters. Both are
// described by a `Signature`, and `bind_arguments` places each argument in
// its parameter's slot (a borrowed reference, nullptr when not given) or
// fails with the interpreter's TypeError wording.
//
// Converted parameters (the option word, paths, widths, dicts) go through
// the `to_*` functions; a failure is re-raised with the note
// "while processing '<parameter>'" by `with_argument_note`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ffi/runtime/py_ref.hpp"

namespace ostrel::ffi {

struct Signature {
    std::string_view function;           // shown in messages as "<function>()"
    std::span<const char* const> names;  // every parameter, in order
    std::size_t positional_only = 0;     // the first n only by position
    std::size_t positional = 0;          // the first n accepted by position
    std::size_t required = 0;            // the first n must be given
};

// Fast-call convention: positional arguments in `args[0..nargs)`, then one
// value per name of `kwnames` (may be nullptr). `out` has one slot per name.
// Returns false with TypeError set on a binding error.
bool bind_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    std::span<PyObject*> out);
// Tuple-and-dict convention (tp_new); `kwargs` may be nullptr.
bool bind_arguments(const Signature& signature, PyObject* args, PyObject* kwargs, std::span<PyObject*> out);

// None counts as absent: a slot holding None becomes nullptr.
inline PyObject* none_as_absent(PyObject* value) noexcept { return value == Py_None ? nullptr : value; }

// An integer through the integer protocol (__index__): TypeError for a
// non-integer, OverflowError for a negative value or one of 2**64 or more.
std::optional<std::uint64_t> to_u64(PyObject* value);
// A file-system path through os.fspath, as the bytes the OS sees (str paths
// are encoded with the file-system encoding and its error handler).
std::optional<std::string> to_path(PyObject* value);
// The object itself when it is a dict (or subclass), else TypeError.
PyObject* to_dict(PyObject* value);

// Adds "while processing '<name>'" as a note to the pending exception.
void add_argument_note(std::string_view name);

// Runs `convert()` (returning an optional or a pointer); on failure adds the
// note naming the parameter and returns the failed result.
template <class F>
auto with_argument_note(std::string_view name, F&& convert) {
    auto result = convert();
    if (!result) add_argument_note(name);
    return result;
}

}  // namespace ostrel::ffi
