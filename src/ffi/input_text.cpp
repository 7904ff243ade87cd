#include "ffi/input_text.hpp"

#include <cstdint>

#include "ffi/errors.hpp"
#include "ffi/messages.hpp"
#include "ffi/runtime/ordinary_failure.hpp"
#include "scanner/input_encoding.hpp"

namespace ostrel::ffi {

namespace {

std::string_view bytes_of(const void* data, Py_ssize_t size) {
    return {static_cast<const char*>(data), static_cast<std::size_t>(size)};
}

// Buffers of unsigned single bytes: format "B" or "c", optionally after one
// byte-order character; no format at all means "B".
bool is_byte_format(const char* format) {
    if (!format) return true;
    if (*format == '@' || *format == '=' || *format == '<' || *format == '>' || *format == '!') ++format;
    return (format[0] == 'B' || format[0] == 'c') && format[1] == '\0';
}

std::optional<InputText> owned_or_raise(std::expected<std::string, ScanError> decoded) {
    if (decoded) return InputText::own(std::move(*decoded));
    raise_decode_error(decoded.error().message);
    return std::nullopt;
}

std::optional<InputText> text_from_buffer(PyObject* data) {
    Py_buffer view;
    if (PyObject_GetBuffer(data, &view, PyBUF_FULL_RO) < 0) {
        if (!clear_ordinary_failure()) return std::nullopt;
        PyErr_SetString(PyExc_TypeError, messages::kUnsupportedData);
        return std::nullopt;
    }
    struct Release {
        Py_buffer* view;
        ~Release() { PyBuffer_Release(view); }
    } release{&view};
    if (!view.shape || !view.strides || view.itemsize != 1 || !is_byte_format(view.format)) {
        PyErr_SetString(PyExc_TypeError, messages::kUnsupportedData);
        return std::nullopt;
    }
    std::string contiguous(static_cast<std::size_t>(view.len), '\0');
    if (PyBuffer_ToContiguous(contiguous.data(), &view, view.len, 'C') < 0) return std::nullopt;
    return owned_or_raise(decode_input_bytes(contiguous));
}

}  // namespace

namespace {

std::optional<InputText> input_text_of(PyObject* data) {
    if (PyUnicode_Check(data)) {
        // ASCII text is its own UTF-8, and a str never changes. Other text
        // is encoded into a temporary rather than through
        // PyUnicode_AsUTF8AndSize, which would keep a UTF-8 copy alive on
        // the caller's string for as long as it lives.
        if (PyUnicode_IS_ASCII(data))
            return InputText::borrow(bytes_of(PyUnicode_DATA(data), PyUnicode_GET_LENGTH(data)));
        PyRef utf8 = PyRef::steal(PyUnicode_AsUTF8String(data));
        if (!utf8) return std::nullopt;
        return InputText::own(std::string(bytes_of(PyBytes_AS_STRING(utf8.get()), PyBytes_GET_SIZE(utf8.get()))));
    }
    if (PyBytes_Check(data)) {
        // Bytes never change either: UTF-8 ones are checked and borrowed.
        std::string_view bytes = bytes_of(PyBytes_AS_STRING(data), PyBytes_GET_SIZE(data));
        if (detect_input_encoding(bytes) == InputEncoding::Utf8) {
            if (auto checked = check_utf8_input(bytes); !checked) {
                raise_decode_error(checked.error().message);
                return std::nullopt;
            }
            return InputText::borrow(bytes);
        }
        return owned_or_raise(decode_input_bytes(bytes));
    }
    if (PyByteArray_Check(data))
        return owned_or_raise(decode_input_bytes(bytes_of(PyByteArray_AS_STRING(data), PyByteArray_GET_SIZE(data))));
    return text_from_buffer(data);
}

}  // namespace

std::optional<InputText> extract_input_text(PyObject* data) {
    std::optional<InputText> text = input_text_of(data);
    // Positions count in 32 bits: a longer text cannot be read, and is
    // refused like any other object too large to handle.
    if (text && static_cast<std::uint64_t>(text->view().size()) > UINT32_MAX) {
        PyErr_NoMemory();
        return std::nullopt;
    }
    return text;
}

}  // namespace ostrel::ffi
