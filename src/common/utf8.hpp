// UTF-8 for every layer: encoding a code point, sequence lengths, character
// counts, runs of ASCII, validation with the position and length of the first
// fault, and the characters a YAML stream may not hold.
//
// Texts handed to the reading side are valid UTF-8 (the input decoding
// validates or transcodes every input first); the counting and stepping
// helpers still never read past the end of a malformed text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel::utf8 {

// Appends one Unicode scalar value.
inline void append_code_point(std::string& out, char32_t code) {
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

// Length of the sequence that starts with `lead` (1 for stray bytes).
inline std::uint32_t sequence_length(unsigned char lead) noexcept {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

// The character at the start of non-empty `text` and its length in bytes. A
// byte that does not start a complete sequence is one byte of no character
// (kNoCharacter); the ranges of valid text are not checked again.
inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;
struct Decoded {
    char32_t code;
    std::uint32_t length;
};
inline Decoded decode_first(std::string_view text) noexcept {
    const auto b0 = static_cast<unsigned char>(text[0]);
    std::uint32_t length = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || length > text.size()) return {kNoCharacter, 1};
    char32_t c = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::uint32_t i = 1; i < length; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) != 0x80) return {kNoCharacter, 1};
        c = (c << 6) | (b & 0x3F);
    }
    return {c, length};
}

// The bits set in `v`. Builds for processors without a POPCNT instruction
// would call a library function for __builtin_popcount.
inline std::uint32_t count_bits(std::uint32_t v) noexcept {
    v = v - ((v >> 1) & 0x55555555u);
    v = (v & 0x33333333u) + ((v >> 2) & 0x33333333u);
    return (((v + (v >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24;
}

// Characters in [p, end): every byte that is not a continuation byte.
inline std::uint32_t count_chars(const char* p, const char* end) noexcept {
    std::uint32_t n = 0;
    // Eight bytes at a time: every byte counts but the continuation bytes
    // (high bits 10), which an ASCII word does not have.
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    for (; end - p >= 8; p += 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        std::uint64_t continuation = w & ~(w << 1) & kHighs;
        n += 8;
        // One bit per byte at most: multiplying the bits down to one per
        // byte by ones sums them into the top byte.
        if (continuation) n -= static_cast<std::uint32_t>(((continuation >> 7) * 0x0101010101010101ULL) >> 56);
    }
    for (; p < end; ++p) n += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
    return n;
}

inline std::uint32_t count_chars(std::string_view text) noexcept {
    return count_chars(text.data(), text.data() + text.size());
}

// The end of the run of ASCII bytes of `text` that starts at `i`: thirty-two
// bytes at a time where SSE2 is there, eight at a time after that.
inline std::size_t skip_ascii(std::string_view text, std::size_t i) noexcept {
    const char* p = text.data();
    const std::size_t n = text.size();
#if defined(__SSE2__)
    while (n - i >= 32) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
        if (_mm_movemask_epi8(_mm_or_si128(a, b))) break;
        i += 32;
    }
#endif
    while (n - i >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, 8);
        if (word & 0x8080808080808080ULL) break;
        i += 8;
    }
    while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
    return i;
}

// Whether every byte of `text` is ASCII. Meant for short texts (keys): whole
// words and one overlapping last word, without an early exit.
inline bool is_ascii(std::string_view text) noexcept {
    const char* p = text.data();
    const std::size_t n = text.size();
    std::uint64_t bits = 0;
    if (n >= 8) {
        std::uint64_t word;
        for (std::size_t i = 0; i + 8 <= n; i += 8) {
            std::memcpy(&word, p + i, 8);
            bits |= word;
        }
        std::memcpy(&word, p + n - 8, 8);
        bits |= word;
    } else {
        for (std::size_t i = 0; i < n; ++i) bits |= static_cast<std::uint8_t>(p[i]);
    }
    return (bits & 0x8080808080808080ULL) == 0;
}

// The first ill-formed sequence of a text: where it starts and how long its
// maximal well-formed prefix is (a "maximal subpart": the bytes a decoder
// replaces by one U+FFFD), or that the text ends inside a sequence.
struct Fault {
    std::size_t index = 0;
    std::size_t length = 1;   // bytes of the maximal subpart (1 to 3)
    bool incomplete = false;  // the text ends inside a sequence that was well formed so far
};

// Whether `text` is valid UTF-8, from a vector scan; none where the processor
// has no such scan.
std::optional<bool> vector_valid(std::string_view text) noexcept;

// What a string object of valid `text` needs: its characters are the bytes
// less the continuation bytes, and its width follows from the largest byte
// (up to C3: at most U+00FF; below F0: at most U+FFFF).
struct Shape {
    std::size_t continuation = 0;
    unsigned char max_byte = 0;
};
// The shape of `text` when it is valid, from the same vector scan; none when
// it is not, or where the processor has no such scan.
std::optional<Shape> vector_shape(std::string_view text) noexcept;

// The first fault of `text` as UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF), or none.
std::optional<Fault> first_fault(std::string_view text) noexcept;

inline bool is_valid(std::string_view text) noexcept { return !first_fault(text); }

// The characters a YAML stream may not hold (and that writers escape or
// quote): C0 controls other than tab, line feed and carriage return; DEL; C1
// controls other than U+0085; U+FFFE and U+FFFF.

// The second byte of a C2 sequence is a refused C1 control.
inline bool is_c1_control(unsigned char second) noexcept { return second >= 0x80 && second <= 0x9F && second != 0x85; }

// The three bytes at `s[i]` (an EF lead) are U+FFFE or U+FFFF.
inline bool is_noncharacter_at(const unsigned char* s, std::size_t i, std::size_t n) noexcept {
    return i + 2 < n && s[i + 1] == 0xBF && (s[i + 2] == 0xBE || s[i + 2] == 0xBF);
}

// The refused code point that starts at `p`, or none. Only bytes below 0x20,
// 0x7F, 0xC2 and 0xEF can start one.
inline std::optional<char32_t> refused_code_point(const unsigned char* p, const unsigned char* end) noexcept {
    unsigned char c = *p;
    if (c < 0x20) {
        if (c == '\t' || c == '\n' || c == '\r') return std::nullopt;
        return c;
    }
    if (c == 0x7F) return c;
    if (c == 0xC2) {
        if (end - p >= 2 && is_c1_control(p[1])) return p[1];
        return std::nullopt;
    }
    if (c == 0xEF && is_noncharacter_at(p, 0, static_cast<std::size_t>(end - p))) return p[2] == 0xBE ? 0xFFFE : 0xFFFF;
    return std::nullopt;
}

}  // namespace ostrel::utf8
