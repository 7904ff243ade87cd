// Releasing the interpreter lock around work that touches no Python object.
//
// Plain decoding and text emitting run without the lock so other Python
// threads can run meanwhile. `InterpreterLockRelease` gives the lock up in its
// constructor and takes it back in its destructor, so an exception thrown by
// the work (a Panic, std::bad_alloc) unwinds with the lock held again before
// anything touches Python. Code inside must not call the C API, and must not
// hold pointers into Python objects that another thread could change (copy
// inputs first).
#pragma once

#include <utility>

#include "ffi/runtime/entry.hpp"

namespace ostrel::ffi {

class InterpreterLockRelease {
public:
    InterpreterLockRelease() noexcept : saved_depth_(detail::lock_depth), state_(PyEval_SaveThread()) {
        detail::lock_depth = 0;
    }
    ~InterpreterLockRelease() {
        PyEval_RestoreThread(state_);
        detail::lock_depth = saved_depth_;
    }
    InterpreterLockRelease(const InterpreterLockRelease&) = delete;
    InterpreterLockRelease& operator=(const InterpreterLockRelease&) = delete;

private:
    std::uint32_t saved_depth_;
    PyThreadState* state_;
};

// Runs `work` with the interpreter lock released and returns its result.
template <class F>
decltype(auto) without_interpreter_lock(F&& work) {
    InterpreterLockRelease released;
    return std::forward<F>(work)();
}

}  // namespace ostrel::ffi
