#include "ffi/functions/output_bytes.hpp"

#include <Python.h>

#include <utility>

namespace ostrel::ffi {

namespace {

// Outputs estimated at least this large are written into their bytes
// object; below it, the copy from the spare buffer costs less than sizing
// the object twice.
constexpr std::size_t kPresizedOutputBytes = 8192;

}  // namespace

PresizedOutput presize_output(std::size_t tree_bytes) {
    const std::size_t estimate = tree_bytes + tree_bytes / 8 + 1024;
    if (estimate < kPresizedOutputBytes || estimate > static_cast<std::size_t>(PY_SSIZE_T_MAX)) return {};
    PyRef bytes = PyRef::steal(PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(estimate)));
    if (!bytes) {
        PyErr_Clear();  // the text itself may still fit in memory
        return {};
    }
    return {std::move(bytes), estimate};
}

PyRef finish_output(ByteBuffer&& out, PresizedOutput&& presized) {
    if (out.borrowed() && presized.bytes) {
        PyObject* bytes = presized.bytes.release();
        if (_PyBytes_Resize(&bytes, static_cast<Py_ssize_t>(out.size())) < 0) return PyRef();
        return PyRef::steal(bytes);
    }
    PyRef bytes = PyRef::steal(PyBytes_FromStringAndSize(out.data(), static_cast<Py_ssize_t>(out.size())));
    recycle_byte_buffer(std::move(out));
    return bytes;
}

}  // namespace ostrel::ffi
