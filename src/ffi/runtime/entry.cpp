/*
 * Implements the failure paths that `guarded` relies on. `panic` throws a Panic, and
 * `raise_caught_exception` turns the exception being handled into a Python error: MemoryError for
 * std::bad_alloc, PanicException carrying what() for any other std::exception, and a fixed message
 * for anything else. The PanicException class is created on first use and kept in a process-wide
 * cell. `raise_panic` keeps a pending error as the new exception's __context__.
 */
#include "ffi/runtime/entry.hpp"

#include "ffi/messages.hpp"
#include "ffi/runtime/lazy_cell.hpp"

namespace ostrel::ffi {

namespace {

constinit LazyObject panic_type_cell;

constexpr const char kPanicDoc[] =
    "An internal failure of ostrel (a broken invariant), raised in place of a crash.\n\n"
    "It derives from BaseException so that `except Exception` does not hide it.";

PyRef make_message(std::string_view message) noexcept {
    // The "replace" handler turns bytes that are not valid UTF-8 in a what() text into U+FFFD
    // instead of failing. Any failure is cleared so that the caller can fall back to MemoryError.
    PyRef text = PyRef::steal(PyUnicode_DecodeUTF8(message.data(), static_cast<Py_ssize_t>(message.size()), "replace"));
    if (!text) PyErr_Clear();
    return text;
}

}  // namespace

[[noreturn]] void panic(const std::string& message) { throw Panic(message); }

PyObject* panic_exception_type() noexcept {
    PyObject* type = panic_type_cell.get_or_try_init([] {
        return PyRef::steal(
            PyErr_NewExceptionWithDoc("ostrel_runtime.PanicException", kPanicDoc, PyExc_BaseException, nullptr));
    });
    // Clearing the creation error leaves raise_panic free to set MemoryError in its place.
    if (!type) PyErr_Clear();
    return type;
}

void raise_panic(std::string_view message) noexcept {
    // The pending error is taken out first, because the type lookup and make_message may call
    // PyErr_Clear, which would otherwise discard it.
    PyObject* previous = PyErr_GetRaisedException();  // new reference or nullptr
    PyObject* type = panic_exception_type();
    PyRef text = make_message(message);
    if (!type || !text) {
        Py_XDECREF(previous);
        // If no PanicException can be built, the earlier error is dropped and MemoryError is
        // raised in its place.
        PyErr_NoMemory();
        return;
    }
    PyErr_SetObject(type, text.get());
    if (previous) {
        PyObject* raised = PyErr_GetRaisedException();
        PyException_SetContext(raised, previous);  // steals `previous`
        PyErr_SetRaisedException(raised);
    }
}

namespace detail {

void raise_caught_exception() noexcept {
    try {
        // This rethrows the exception being handled, so it may only be called from inside a catch
        // block.
        throw;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        raise_panic(e.what());
    } catch (...) {
        raise_panic(messages::kUnknownCppException);
    }
}

void raise_missing_error() noexcept { raise_panic(messages::kMissingError); }

void report_unraisable() noexcept { PyErr_WriteUnraisable(nullptr); }

}  // namespace detail

}  // namespace ostrel::ffi
