#include "ffi/convert/utf8_str.hpp"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <tmmintrin.h>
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

// One character of valid UTF-8 at `p`, stored at `out`; the next byte.
template <class Unit>
const unsigned char* put_char(Unit* out, const unsigned char* p) {
    const unsigned char b = *p;
    if (b < 0x80) {
        *out = b;
        return p + 1;
    }
    if (b < 0xE0) {
        *out = static_cast<Unit>(((b & 0x1F) << 6) | (p[1] & 0x3F));
        return p + 2;
    }
    if (b < 0xF0) {
        *out = static_cast<Unit>(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        return p + 3;
    }
    *out = static_cast<Unit>(((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F));
    return p + 4;
}

template <class Unit>
void fill_wide(Unit* out, const unsigned char* p, const unsigned char* end) {
    while (p < end) {
#if defined(__SSE2__)
        if constexpr (sizeof(Unit) == 2) {
            // Sixteen ASCII bytes at once, widened to two bytes each.
            if (*p < 0x80 && end - p >= 16) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                if (_mm_movemask_epi8(x) == 0) {
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(x, _mm_setzero_si128()));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(x, _mm_setzero_si128()));
                    out += 16;
                    p += 16;
                    continue;
                }
            }
        }
#endif
        p = put_char(out++, p);
    }
}

#if defined(__SSE2__)

// For each set of character starts among eight bytes, the byte shuffle that
// packs the sixteen-bit lanes of those starts to the front.
struct PackTable {
    alignas(16) unsigned char lanes[256][16];
};

constexpr PackTable make_pack_table() {
    PackTable table{};
    for (unsigned starts = 0; starts < 256; ++starts) {
        unsigned k = 0;
        for (unsigned i = 0; i < 8; ++i) {
            if (!(starts & (1u << i))) continue;
            table.lanes[starts][2 * k] = static_cast<unsigned char>(2 * i);
            table.lanes[starts][2 * k + 1] = static_cast<unsigned char>(2 * i + 1);
            ++k;
        }
        for (unsigned j = 2 * k; j < 16; ++j) table.lanes[starts][j] = 0x80;
    }
    return table;
}

constexpr PackTable kPackTable = make_pack_table();

// Sixteen-bit lanes of bytes and their successors decoded as if each byte
// started a one- or two-byte character.
__attribute__((target("ssse3"))) inline __m128i two_byte_chars(__m128i lead, __m128i next) {
    const __m128i two = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(lead, _mm_set1_epi16(0x1F)), 6),
                                     _mm_and_si128(next, _mm_set1_epi16(0x3F)));
    const __m128i is_two = _mm_cmpgt_epi16(lead, _mm_set1_epi16(0x7F));
    return _mm_or_si128(_mm_and_si128(is_two, two), _mm_andnot_si128(is_two, lead));
}

// Two-byte characters from valid UTF-8 of at most three bytes a character.
// Text of one- and two-byte sequences (Cyrillic, Greek, accented Latin
// between ASCII) goes sixteen bytes a step without a branch per character:
// every byte's lane is decoded as if it started a character, and a shuffle
// of each eight lanes keeps those that do. Each half stores eight
// characters whatever it keeps, so steps run only while 48 bytes remain: at
// least ten characters beyond the step's own are still to come then. Runs
// of three-byte characters (CJK) go four a step while their leads line up;
// mixed three-byte text, and the end, one character at a time. Only called where the processor has AVX2 (the shape scan
// that chose this width needs it), so SSSE3's shuffle is there.
__attribute__((target("ssse3,popcnt"))) void fill_ucs2(Py_UCS2* out, const unsigned char* p, const unsigned char* end) {
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 48) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Bytes 0xE0 and up start three-byte characters: above -33 as
        // signed bytes, and negative. Byte 16 counts, as a step may end there.
        int big = _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(-33)), x));
        if (p[16] >= 0xE0) big |= 1 << 16;
        if (big) {
            // The characters up to and through the first three-byte one,
            // then the run of three-byte ones that follows (CJK text).
            const unsigned char* through = p + __builtin_ctz(static_cast<unsigned>(big));
            while (p <= through) p = put_char(out++, p);
            // Four three-byte characters a step while their leads line up.
            while (end - p >= 16) {
                const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const int leads = _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(y, _mm_set1_epi8(-33)), y));
                if ((leads & 0x249) != 0x249) break;
                const __m128i first =
                    _mm_shuffle_epi8(y, _mm_setr_epi8(0, -1, 3, -1, 6, -1, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1));
                const __m128i second =
                    _mm_shuffle_epi8(y, _mm_setr_epi8(1, -1, 4, -1, 7, -1, 10, -1, -1, -1, -1, -1, -1, -1, -1, -1));
                const __m128i third =
                    _mm_shuffle_epi8(y, _mm_setr_epi8(2, -1, 5, -1, 8, -1, 11, -1, -1, -1, -1, -1, -1, -1, -1, -1));
                const __m128i chars =
                    _mm_or_si128(_mm_or_si128(_mm_slli_epi16(first, 12),
                                              _mm_slli_epi16(_mm_and_si128(second, _mm_set1_epi16(0x3F)), 6)),
                                 _mm_and_si128(third, _mm_set1_epi16(0x3F)));
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out), chars);
                out += 4;
                p += 12;
            }
            while (p < end && *p >= 0xE0) p = put_char(out++, p);
            continue;
        }
        if (_mm_movemask_epi8(x) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(x, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(x, zero));
            out += 16;
            p += 16;
            continue;
        }
        // Continuation bytes are 0x80-0xBF: below -64 as signed bytes. The
        // characters starting in these sixteen bytes, the last of which may
        // end at byte 16; `y` holds each byte's successor.
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const auto starts = static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmplt_epi8(x, _mm_set1_epi8(-64)))) & 0xFFFF;
        const unsigned low = starts & 0xFF, high = starts >> 8;
        const __m128i low_chars = two_byte_chars(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
        const __m128i high_chars = two_byte_chars(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out),
            _mm_shuffle_epi8(low_chars, _mm_load_si128(reinterpret_cast<const __m128i*>(kPackTable.lanes[low]))));
        out += __builtin_popcount(low);
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(out),
            _mm_shuffle_epi8(high_chars, _mm_load_si128(reinterpret_cast<const __m128i*>(kPackTable.lanes[high]))));
        out += __builtin_popcount(high);
        p += (p[16] & 0xC0) == 0x80 ? 17 : 16;
    }
    fill_wide(out, p, end);
}

// The same sixteen-byte steps for text of at most two bytes a character
// whose characters all fit one byte (accented Latin between ASCII): the
// kept lanes are narrowed back to bytes, eight at a time.
__attribute__((target("ssse3,popcnt"))) void fill_ucs1_steps(Py_UCS1* out, std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* const end = p + text.size();
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 48) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (_mm_movemask_epi8(x) == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), x);
            out += 16;
            p += 16;
            continue;
        }
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const auto starts = static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmplt_epi8(x, _mm_set1_epi8(-64)))) & 0xFFFF;
        const unsigned low = starts & 0xFF, high = starts >> 8;
        const __m128i low_chars =
            _mm_shuffle_epi8(two_byte_chars(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero)),
                             _mm_load_si128(reinterpret_cast<const __m128i*>(kPackTable.lanes[low])));
        const __m128i high_chars =
            _mm_shuffle_epi8(two_byte_chars(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero)),
                             _mm_load_si128(reinterpret_cast<const __m128i*>(kPackTable.lanes[high])));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low_chars, zero));
        out += __builtin_popcount(low);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(high_chars, zero));
        out += __builtin_popcount(high);
        p += (p[16] & 0xC0) == 0x80 ? 17 : 16;
    }
    fill_ucs1(out, text.substr(static_cast<std::size_t>(p - reinterpret_cast<const unsigned char*>(text.data()))));
}

#endif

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
#if defined(__SSE2__)
        if (str) fill_ucs1_steps(PyUnicode_1BYTE_DATA(str), text);
#else
        if (str) fill_ucs1(PyUnicode_1BYTE_DATA(str), text);
#endif
        return PyRef::steal(str);
    }
    if (m->max_byte < 0xF0) {
        PyObject* str = PyUnicode_New(length, 0xFFFF);
#if defined(__SSE2__)
        if (str) fill_ucs2(PyUnicode_2BYTE_DATA(str), p, p + text.size());
#else
        if (str) fill_wide(PyUnicode_2BYTE_DATA(str), p, p + text.size());
#endif
        return PyRef::steal(str);
    }
    PyObject* str = PyUnicode_New(length, 0x10FFFF);
    if (str) fill_wide(PyUnicode_4BYTE_DATA(str), p, p + text.size());
    return PyRef::steal(str);
}

}  // namespace ostrel::ffi
