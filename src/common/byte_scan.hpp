// Many-bytes-at-a-time scans for the writers: find the first byte of a text
// that needs a closer look, passing over the ordinary ones sixteen (SSE2) or
// eight (plain 64-bit words) at a time.
//
// A scan returns the index of the first byte that `needs_look` picks (the
// exact rule), or the size: the block and word tests of a Special may flag a
// superset, which is then sorted out byte by byte. Nothing is read outside
// [text, text + size).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel::byte_scan {

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

inline std::uint64_t load64(const unsigned char* p) noexcept {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

inline std::uint32_t load32(const unsigned char* p) noexcept {
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Nonzero when some byte of `w` is below `n` (n <= 0x80).
constexpr std::uint64_t bytes_below(std::uint64_t w, unsigned n) noexcept { return (w - kOnes * n) & ~w & kHighs; }

// Nonzero when some byte of `w` equals `c`.
constexpr std::uint64_t bytes_equal(std::uint64_t w, unsigned char c) noexcept {
    std::uint64_t x = w ^ (kOnes * c);
    return (x - kOnes) & ~x & kHighs;
}

// JSON strings: controls, '"', '\\' and 0xE2 (the lead byte of U+2028 and
// U+2029) need a look.
struct JsonSpecial {
    static std::uint64_t word(std::uint64_t w) noexcept {
        return bytes_below(w, 0x20) | bytes_equal(w, '"') | bytes_equal(w, '\\') | bytes_equal(w, 0xE2);
    }
#if defined(__SSE2__)
    // The bytes that need a look, as a byte mask (0xFF lanes).
    static __m128i lanes(__m128i x) noexcept {
        __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
        __m128i quote = _mm_cmpeq_epi8(x, _mm_set1_epi8('"'));
        __m128i backslash = _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'));
        __m128i e2 = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xE2)));
        return _mm_or_si128(_mm_or_si128(control, quote), _mm_or_si128(backslash, e2));
    }
    static int block(__m128i x) noexcept { return _mm_movemask_epi8(lanes(x)); }
#endif
};

// Literal block scalars: controls other than tab and line feed, DEL, and the
// lead bytes 0xC2 (C1 controls) and 0xEF (U+FFFE, U+FFFF) need a look. The
// word test also flags tab and line feed.
struct LiteralSpecial {
    static std::uint64_t word(std::uint64_t w) noexcept {
        return bytes_below(w, 0x20) | bytes_equal(w, 0x7F) | bytes_equal(w, 0xC2) | bytes_equal(w, 0xEF);
    }
#if defined(__SSE2__)
    static int block(__m128i x) noexcept {
        __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
        __m128i allowed = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\t')));
        __m128i del = _mm_cmpeq_epi8(x, _mm_set1_epi8(0x7F));
        __m128i c2 = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xC2)));
        __m128i ef = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xEF)));
        __m128i flagged = _mm_or_si128(_mm_andnot_si128(allowed, control), _mm_or_si128(del, _mm_or_si128(c2, ef)));
        return _mm_movemask_epi8(flagged);
    }
#endif
};

// Whether none of the `n` (at most 16) bytes at `s` needs a look under
// `Special`, in a few word tests; a false answer may be a false alarm.
// Short texts are padded with "a", which no test flags.
template <class Special>
inline bool short_is_ordinary(const unsigned char* s, std::size_t n) noexcept {
    std::uint64_t low, high;
    if (n >= 8) {
        low = load64(s);
        high = load64(s + n - 8);
    } else {
        if (n >= 4) {
            low = load32(s) | static_cast<std::uint64_t>(load32(s + n - 4)) << 32;
        } else {
            low = kOnes * 'a';
            for (std::size_t i = 0; i < n; ++i) low = (low << 8) | s[i];
        }
        high = kOnes * 'a';
    }
#if defined(__SSE2__)
    // Both words in one register: one sixteen-byte test.
    __m128i x = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&low)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&high)));
    return Special::block(x) == 0;
#else
    return (Special::word(low) | Special::word(high)) == 0;
#endif
}

// Plain scalars: controls, DEL, "#" and ":" (indicators depending on their
// neighbours), and the lead bytes 0xC2 and 0xEF.
struct PlainSpecial {
    static std::uint64_t word(std::uint64_t w) noexcept {
        return bytes_below(w, 0x20) | bytes_equal(w, 0x7F) | bytes_equal(w, '#') | bytes_equal(w, ':') |
               bytes_equal(w, 0xC2) | bytes_equal(w, 0xEF);
    }
#if defined(__SSE2__)
    static int block(__m128i x) noexcept {
        __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
        __m128i del = _mm_cmpeq_epi8(x, _mm_set1_epi8(0x7F));
        __m128i hash = _mm_cmpeq_epi8(x, _mm_set1_epi8('#'));
        __m128i colon = _mm_cmpeq_epi8(x, _mm_set1_epi8(':'));
        __m128i c2 = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xC2)));
        __m128i ef = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xEF)));
        return _mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(control, del), _mm_or_si128(_mm_or_si128(hash, colon), _mm_or_si128(c2, ef))));
    }
#endif
};

// Double-quoted scalars: controls, DEL, '"', '\\', and the lead bytes 0xC2
// and 0xEF.
struct DoubleQuotedSpecial {
    static std::uint64_t word(std::uint64_t w) noexcept {
        return bytes_below(w, 0x20) | bytes_equal(w, 0x7F) | bytes_equal(w, '"') | bytes_equal(w, '\\') |
               bytes_equal(w, 0xC2) | bytes_equal(w, 0xEF);
    }
#if defined(__SSE2__)
    static __m128i flags(__m128i x) noexcept {
        __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
        __m128i del = _mm_cmpeq_epi8(x, _mm_set1_epi8(0x7F));
        __m128i quote = _mm_cmpeq_epi8(x, _mm_set1_epi8('"'));
        __m128i backslash = _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'));
        __m128i c2 = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xC2)));
        __m128i ef = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xEF)));
        return _mm_or_si128(_mm_or_si128(control, del),
                            _mm_or_si128(_mm_or_si128(quote, backslash), _mm_or_si128(c2, ef)));
    }
    static int block(__m128i x) noexcept { return _mm_movemask_epi8(flags(x)); }
#endif
};

// The same when U+2028 and U+2029 are escaped too: their lead byte 0xE2 as
// well.
struct DoubleQuotedBreaksSpecial {
    static std::uint64_t word(std::uint64_t w) noexcept { return DoubleQuotedSpecial::word(w) | bytes_equal(w, 0xE2); }
#if defined(__SSE2__)
    static int block(__m128i x) noexcept {
        __m128i e2 = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xE2)));
        return _mm_movemask_epi8(_mm_or_si128(DoubleQuotedSpecial::flags(x), e2));
    }
#endif
};

// The first index at or after `i` whose byte `needs_look`, or `n`; runs that
// `Special` passes go by sixteen or eight bytes at a time.
template <class Special, class NeedsLook>
std::size_t skip_ordinary(const unsigned char* s, std::size_t i, std::size_t n, NeedsLook needs_look) noexcept {
#if defined(__SSE2__)
    while (n - i >= 16) {
        auto mask = static_cast<unsigned>(Special::block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i))));
        for (; mask; mask &= mask - 1) {
            std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(mask));
            if (needs_look(s[at])) return at;
        }
        i += 16;
    }
#endif
    while (n - i >= 8) {
        if (Special::word(load64(s + i))) {
            for (std::size_t end = i + 8; i < end; ++i)
                if (needs_look(s[i])) return i;
        } else {
            i += 8;
        }
    }
    // Fewer than eight bytes left: one word ending at `n` when the text is
    // long enough (it may reach back over bytes already passed, which at
    // worst raises a false alarm), else byte by byte.
    if (i < n && n >= 8 && !Special::word(load64(s + n - 8))) return n;
    for (; i < n; ++i)
        if (needs_look(s[i])) return i;
    return n;
}

}  // namespace ostrel::byte_scan
