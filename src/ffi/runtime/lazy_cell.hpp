// Process-wide cells filled once, on first use, under the interpreter lock.
//
// The module keeps no per-module state: type objects, imported exception
// classes, interned names and the like live in namespace-scope cells for the
// life of the process. The lock is what makes a plain load and store safe,
// but an initialiser may release it (an import does), so another thread can
// fill the same cell meanwhile. The rule is therefore "the first value stored
// wins": a later initialiser's result is dropped and the stored value used.
// That is also why neither std::call_once nor function statics appear here:
// both would block a second thread on a lock the first may be waiting for.
//
// Cells are constant-initialised (constinit), so their use from any
// translation unit never depends on static initialisation order.
#pragma once

#include <optional>
#include <type_traits>

#include "ffi/runtime/py_ref.hpp"

namespace ostrel::ffi {

// A cell holding a trivially copyable value (a pointer, a flag).
template <class T>
class LazyValue {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    constexpr LazyValue() noexcept = default;

    bool filled() const noexcept { return filled_; }
    const T* get() const noexcept { return filled_ ? &value_ : nullptr; }

    // `init` returns std::optional<T>; nullopt means it failed with the
    // Python error set, and leaves the cell empty so the next use retries.
    template <class Init>
    std::optional<T> get_or_try_init(Init&& init) {
        if (filled_) return value_;
        std::optional<T> made = std::forward<Init>(init)();
        if (!made) return std::nullopt;
        if (!filled_) {
            value_ = *made;
            filled_ = true;
        }
        return value_;
    }

private:
    T value_{};
    bool filled_ = false;
};

// A cell holding a strong reference to a Python object that is never released.
class LazyObject {
public:
    constexpr LazyObject() noexcept = default;

    PyObject* get() const noexcept { return object_; }

    // `init` returns a PyRef; an empty one means it failed with the Python
    // error set. Returns a borrowed reference (valid for the process), or
    // nullptr with the error set.
    template <class Init>
    PyObject* get_or_try_init(Init&& init) {
        if (object_) return object_;
        PyRef made = std::forward<Init>(init)();
        if (!made) return nullptr;
        // When another thread filled the cell while `init` ran without the
        // lock, its object stays and ours is released with `made`.
        if (!object_) object_ = made.release();
        return object_;
    }

private:
    PyObject* object_ = nullptr;
};

// An interned `str`, made on first use.
class InternedName {
public:
    constexpr explicit InternedName(const char* text) noexcept : text_(text) {}

    const char* text() const noexcept { return text_; }
    // Borrowed reference, or nullptr with the error set (memory only).
    PyObject* get() {
        return cell_.get_or_try_init([this] { return PyRef::steal(PyUnicode_InternFromString(text_)); });
    }

private:
    const char* text_;
    LazyObject cell_;
};

}  // namespace ostrel::ffi
