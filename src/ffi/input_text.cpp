#include "ffi/input_text.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ffi/errors.hpp"

namespace ostrel::ffi {

namespace {

constexpr const char kUnsupportedData[] = "loads() requires str, bytes, bytearray, or a buffer (e.g. memoryview)";

std::string_view bytes_of(const void* data, Py_ssize_t size) {
    return {static_cast<const char*>(data), static_cast<std::size_t>(size)};
}

std::uint8_t byte_at(std::string_view bytes, std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); }

void append_decimal(std::string& out, std::size_t value) { out += std::to_string(value); }

// Appends one Unicode scalar value as UTF-8.
void append_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Length of the run of ASCII bytes starting at `i`: thirty-two bytes at a
// time where SSE2 is there, eight at a time after that.
std::size_t skip_ascii(std::string_view bytes, std::size_t i) {
    const std::size_t n = bytes.size();
#if defined(__SSE2__)
    const char* p = bytes.data();
    while (i + 32 <= n) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
        if (_mm_movemask_epi8(_mm_or_si128(a, b))) break;
        i += 32;
    }
#endif
    while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        if (word & 0x8080808080808080ULL) break;
        i += 8;
    }
    while (i < n && byte_at(bytes, i) < 0x80) ++i;
    return i;
}

// Buffers of unsigned single bytes: format "B" or "c", optionally after one
// byte-order character; no format at all means "B".
bool is_byte_format(const char* format) {
    if (!format) return true;
    if (*format == '@' || *format == '=' || *format == '<' || *format == '>' || *format == '!') ++format;
    return (format[0] == 'B' || format[0] == 'c') && format[1] == '\0';
}

std::optional<InputText> owned_or_raise(std::expected<std::string, std::string> decoded) {
    if (decoded) return InputText::own(std::move(*decoded));
    raise_decode_error(decoded.error());
    return std::nullopt;
}

std::optional<InputText> text_from_buffer(PyObject* data) {
    Py_buffer view;
    if (PyObject_GetBuffer(data, &view, PyBUF_FULL_RO) < 0) {
        PyErr_Clear();
        PyErr_SetString(PyExc_TypeError, kUnsupportedData);
        return std::nullopt;
    }
    struct Release {
        Py_buffer* view;
        ~Release() { PyBuffer_Release(view); }
    } release{&view};
    if (!view.shape || !view.strides || view.itemsize != 1 || !is_byte_format(view.format)) {
        PyErr_SetString(PyExc_TypeError, kUnsupportedData);
        return std::nullopt;
    }
    std::string contiguous(static_cast<std::size_t>(view.len), '\0');
    if (PyBuffer_ToContiguous(contiguous.data(), &view, view.len, 'C') < 0) return std::nullopt;
    return owned_or_raise(sniff_input_encoding(contiguous));
}

}  // namespace

std::optional<std::string> utf8_fault(std::string_view bytes) {
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (true) {
        i = skip_ascii(bytes, i);
        if (i >= n) return std::nullopt;
        const std::uint8_t lead = byte_at(bytes, i);
        std::size_t length = 0;
        std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // no overlong forms
            if (lead == 0xED) high = 0x9F;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
        }
        // The maximal well-formed prefix of the failed sequence is its length.
        std::size_t good = 1;
        if (length != 0) {
            for (; good < length; ++good) {
                if (i + good >= n) {
                    std::string fault = "incomplete utf-8 byte sequence from index ";
                    append_decimal(fault, i);
                    return fault;
                }
                const std::uint8_t b = byte_at(bytes, i + good);
                if (b < low || b > high) break;
                low = 0x80;
                high = 0xBF;
            }
            if (good == length) {
                i += length;
                continue;
            }
        }
        std::string fault = "invalid utf-8 sequence of ";
        append_decimal(fault, good);
        fault += " bytes from index ";
        append_decimal(fault, i);
        return fault;
    }
}

std::expected<std::string, std::string> decode_utf16_input(std::string_view bytes, bool big_endian) {
    const std::size_t n = bytes.size();
    if (n % 2 != 0) return std::unexpected("invalid UTF-16: byte count is not a multiple of 2");
    auto unit_at = [&](std::size_t i) -> std::uint32_t {
        const std::uint32_t a = byte_at(bytes, i), b = byte_at(bytes, i + 1);
        return big_endian ? (a << 8 | b) : (b << 8 | a);
    };
    std::string out;
    out.reserve(n / 2);
    for (std::size_t i = 0; i < n; i += 2) {
        std::uint32_t unit = unit_at(i);
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            if (unit >= 0xDC00 || i + 2 >= n) return std::unexpected("invalid UTF-16: unpaired surrogate");
            const std::uint32_t next = unit_at(i + 2);
            if (next < 0xDC00 || next > 0xDFFF) return std::unexpected("invalid UTF-16: unpaired surrogate");
            unit = 0x10000 + (unit - 0xD800) * 1024 + (next - 0xDC00);
            i += 2;
        }
        append_utf8(out, unit);
    }
    return out;
}

std::expected<std::string, std::string> decode_utf32_input(std::string_view bytes, bool big_endian) {
    const std::size_t n = bytes.size();
    if (n % 4 != 0) return std::unexpected("invalid UTF-32: byte count is not a multiple of 4");
    std::string out;
    out.reserve(n / 4);
    for (std::size_t i = 0; i < n; i += 4) {
        std::uint32_t code = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::uint32_t b = byte_at(bytes, big_endian ? i + k : i + 3 - k);
            code = code << 8 | b;
        }
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return std::unexpected("invalid UTF-32: not a Unicode scalar value");
        append_utf8(out, code);
    }
    return out;
}

namespace {

enum class InputEncoding : std::uint8_t { Utf8, Utf16BE, Utf16LE, Utf32BE, Utf32LE };

// A byte-order mark, else zero bytes at the start, tell UTF-16 and UTF-32
// from UTF-8.
InputEncoding detect_input_encoding(std::string_view bytes) {
    const std::size_t n = bytes.size();
    auto at = [&](std::size_t i) { return byte_at(bytes, i); };
    if (n >= 4 && at(0) == 0x00 && at(1) == 0x00 && at(2) == 0xFE && at(3) == 0xFF) return InputEncoding::Utf32BE;
    if (n >= 4 && at(0) == 0xFF && at(1) == 0xFE && at(2) == 0x00 && at(3) == 0x00) return InputEncoding::Utf32LE;
    if (n >= 2 && at(0) == 0xFE && at(1) == 0xFF) return InputEncoding::Utf16BE;
    if (n >= 2 && at(0) == 0xFF && at(1) == 0xFE) return InputEncoding::Utf16LE;
    if (n >= 4 && at(0) == 0x00 && at(1) == 0x00 && at(2) == 0x00) return InputEncoding::Utf32BE;
    if (n >= 4 && at(1) == 0x00 && at(2) == 0x00 && at(3) == 0x00) return InputEncoding::Utf32LE;
    if (n >= 2 && at(0) == 0x00) return InputEncoding::Utf16BE;
    if (n >= 2 && at(1) == 0x00) return InputEncoding::Utf16LE;
    return InputEncoding::Utf8;
}

}  // namespace

std::expected<std::string, std::string> sniff_input_encoding(std::string_view bytes) {
    switch (detect_input_encoding(bytes)) {
        case InputEncoding::Utf32BE: return decode_utf32_input(bytes, true);
        case InputEncoding::Utf32LE: return decode_utf32_input(bytes, false);
        case InputEncoding::Utf16BE: return decode_utf16_input(bytes, true);
        case InputEncoding::Utf16LE: return decode_utf16_input(bytes, false);
        case InputEncoding::Utf8: break;
    }
    if (std::optional<std::string> fault = utf8_fault(bytes)) return std::unexpected("invalid UTF-8: " + *fault);
    return std::string(bytes);
}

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
            if (std::optional<std::string> fault = utf8_fault(bytes)) {
                raise_decode_error("invalid UTF-8: " + *fault);
                return std::nullopt;
            }
            return InputText::borrow(bytes);
        }
        return owned_or_raise(sniff_input_encoding(bytes));
    }
    if (PyByteArray_Check(data))
        return owned_or_raise(sniff_input_encoding(bytes_of(PyByteArray_AS_STRING(data), PyByteArray_GET_SIZE(data))));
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
