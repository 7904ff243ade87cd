// The one entry wrapper through which the interpreter calls into ostrel.
//
// Every module function, method, getter and slot runs its body inside
// `guarded`. Inside, code may fail in two ways:
//  - a Python error: the body sets it (or lets a C API call set it) and
//    returns the error value of its slot (an empty PyRef, nullptr, -1);
//  - an internal failure: a broken invariant, reported by throwing, usually
//    through `panic`. No C++ exception may cross into the interpreter, so
//    `guarded` catches everything and raises it as `PanicException` (a
//    BaseException subclass, so `except Exception` does not swallow it),
//    or as MemoryError for std::bad_alloc.
// A body that returns a null object without setting a Python error is an
// internal failure too.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "ffi/runtime/py_ref.hpp"

namespace ostrel::ffi {

// An internal failure; raised to Python as PanicException with its message.
class Panic : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void panic(const std::string& message);

// The panic exception class ("PanicException", a BaseException subclass),
// made on first use and kept for the process. It is deliberately not a
// module attribute. Borrowed; nullptr only when it could not be created.
PyObject* panic_exception_type() noexcept;

// Sets PanicException with `message` as the current error. A Python error
// that was pending becomes its __context__.
void raise_panic(std::string_view message) noexcept;

namespace detail {

// How many entries from Python are active on this thread with the lock held;
// zeroed while the lock is released around work (see gil.hpp).
inline thread_local std::uint32_t lock_depth = 0;

// Inside a catch block: raises the exception being handled as a Python error.
void raise_caught_exception() noexcept;
// A body returned its error value without setting an error.
void raise_missing_error() noexcept;
// A void slot (a deallocator) failed: report the error as unraisable.
void report_unraisable() noexcept;

struct LockDepthScope {
    LockDepthScope() noexcept { ++lock_depth; }
    ~LockDepthScope() { --lock_depth; }
    LockDepthScope(const LockDepthScope&) = delete;
    LockDepthScope& operator=(const LockDepthScope&) = delete;
};

template <class R>
struct EntryResult {
    // The type handed back to the interpreter.
    using type = R;
    // Only object results are checked for a missing error: integer slots
    // include tp_traverse, which passes on whatever its visitor returned.
    static bool is_error(const R& r) noexcept {
        if constexpr (std::is_pointer_v<R>) {
            return r == nullptr;
        } else {
            static_cast<void>(r);
            return false;
        }
    }
    static R error() noexcept {
        if constexpr (std::is_pointer_v<R>) {
            return nullptr;
        } else {
            return static_cast<R>(-1);
        }
    }
    static R pass(R r) noexcept { return r; }
};

template <>
struct EntryResult<PyRef> {
    using type = PyObject*;
    static bool is_error(const PyRef& r) noexcept { return !r; }
    static PyObject* error() noexcept { return nullptr; }
    static PyObject* pass(PyRef r) noexcept { return r.release(); }
};

}  // namespace detail

// Runs `body` as the body of a function, method or slot called by the
// interpreter. Result types: PyRef (handed back as PyObject*), pointers
// (nullptr = error), integers (-1 = error), or void (deallocators: failures
// are reported as unraisable).
template <class F>
auto guarded(F&& body) noexcept {
    using R = std::invoke_result_t<F&>;
    detail::LockDepthScope depth;
    if constexpr (std::is_void_v<R>) {
        try {
            body();
        } catch (...) {
            detail::raise_caught_exception();
            detail::report_unraisable();
        }
    } else {
        using Result = detail::EntryResult<R>;
        try {
            R result = body();
            if (Result::is_error(result) && !PyErr_Occurred()) {
                detail::raise_missing_error();
                return Result::error();
            }
            return Result::pass(std::move(result));
        } catch (...) {
            detail::raise_caught_exception();
            return Result::error();
        }
    }
}

}  // namespace ostrel::ffi
