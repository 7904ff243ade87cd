#include "ffi/convert/utf8_str.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "common/copy_bytes.hpp"
#include "common/utf8.hpp"

namespace ostrel::ffi {

namespace {

void fill_ucs1(Py_UCS1* out, std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        if (p[i] < 0x80) {
            const std::size_t run_end = utf8::skip_ascii(text, i);
            copy_bytes(reinterpret_cast<char*>(out), text.data() + i, run_end - i);
            out += run_end - i;
            i = run_end;
            continue;
        }
        *out++ = static_cast<Py_UCS1>(((p[i] & 0x1F) << 6) | (p[i + 1] & 0x3F));
        i += 2;
    }
}

template <class Unit>
void fill_wide(Unit* out, const unsigned char* p, const unsigned char* end) {
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
#if defined(__SSE2__)
            if constexpr (sizeof(Unit) == 2) {
                // Sixteen ASCII bytes at once, widened to two bytes each.
                if (end - p >= 16) {
                    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                    if (_mm_movemask_epi8(x) == 0) {
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(x, _mm_setzero_si128()));
                        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8),
                                         _mm_unpackhi_epi8(x, _mm_setzero_si128()));
                        out += 16;
                        p += 16;
                        continue;
                    }
                }
            }
#endif
            *out++ = b;
            ++p;
        } else if (b < 0xE0) {
            *out++ = static_cast<Unit>(((b & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (b < 0xF0) {
            *out++ = static_cast<Unit>(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else {
            *out++ =
                static_cast<Unit>(((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F));
            p += 4;
        }
    }
}

}  // namespace

PyRef utf8_to_str(std::string_view text) {
    const auto size = static_cast<Py_ssize_t>(text.size());
    if (utf8::is_ascii(text)) {
        PyObject* str = PyUnicode_New(size, 127);
        if (str) copy_bytes(reinterpret_cast<char*>(PyUnicode_1BYTE_DATA(str)), text.data(), text.size());
        return PyRef::steal(str);
    }
    // Decoding by hand relies on the text being valid; anything else (or a
    // processor without the vector check) goes to the interpreter's decoder,
    // which raises for a fault.
    const std::optional<utf8::Shape> m = utf8::vector_shape(text);
    if (!m) return PyRef::steal(PyUnicode_DecodeUTF8(text.data(), size, nullptr));
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto length = static_cast<Py_ssize_t>(text.size() - m->continuation);
    if (m->max_byte < 0xC4) {
        PyObject* str = PyUnicode_New(length, 0xFF);
        if (str) fill_ucs1(PyUnicode_1BYTE_DATA(str), text);
        return PyRef::steal(str);
    }
    if (m->max_byte < 0xF0) {
        PyObject* str = PyUnicode_New(length, 0xFFFF);
        if (str) fill_wide(PyUnicode_2BYTE_DATA(str), p, p + text.size());
        return PyRef::steal(str);
    }
    PyObject* str = PyUnicode_New(length, 0x10FFFF);
    if (str) fill_wide(PyUnicode_4BYTE_DATA(str), p, p + text.size());
    return PyRef::steal(str);
}

}  // namespace ostrel::ffi
