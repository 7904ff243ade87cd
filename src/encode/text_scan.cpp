#include "encode/text_scan.hpp"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "common/byte_scan.hpp"
#include "common/cpu_features.hpp"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define OSTREL_TEXT_SCAN_AVX2 1
#endif

namespace ostrel::text_scan {

namespace {

bool plain_look(unsigned char c) { return c < 0x20 || c == 0x7F || c == '#' || c == ':' || c == 0xC2 || c == 0xEF; }
bool literal_look(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F || c == 0xC2 || c == 0xEF; }

// The literal-block stops for the sixteen- and eight-byte scans: the word
// test also flags tab, which literal_look then passes over.
struct LiteralStopSpecial {
    static std::uint64_t word(std::uint64_t w) noexcept { return byte_scan::LiteralSpecial::word(w); }
#if defined(__SSE2__)
    static int block(__m128i x) noexcept {
        __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
        __m128i tab = _mm_cmpeq_epi8(x, _mm_set1_epi8('\t'));
        __m128i del = _mm_cmpeq_epi8(x, _mm_set1_epi8(0x7F));
        __m128i c2 = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xC2)));
        __m128i ef = _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xEF)));
        return _mm_movemask_epi8(_mm_or_si128(_mm_andnot_si128(tab, control), _mm_or_si128(del, _mm_or_si128(c2, ef))));
    }
#endif
};

#if defined(OSTREL_TEXT_SCAN_AVX2)

// A byte set as two nibble tables: byte c belongs to it when
// low[c & 15] & high[c >> 4] is nonzero. Each group (one high nibble, a set
// of low nibbles given as a 16-bit mask) takes a bit of its own.
struct NibbleSet {
    alignas(16) std::array<std::uint8_t, 16> low{};
    alignas(16) std::array<std::uint8_t, 16> high{};
};

constexpr NibbleSet nibble_set(std::initializer_list<std::pair<unsigned, unsigned>> groups) {
    NibbleSet set;
    unsigned bit = 1;
    for (auto [high, lows] : groups) {
        set.high[high] |= static_cast<std::uint8_t>(bit);
        for (unsigned low = 0; low < 16; ++low)
            if (lows >> low & 1u) set.low[low] |= static_cast<std::uint8_t>(bit);
        bit <<= 1;
    }
    return set;
}

constexpr unsigned kAllLows = 0xFFFF;
constexpr unsigned low_bit(unsigned low) { return 1u << low; }

constexpr NibbleSet kPlainSet = nibble_set({{0x0, kAllLows},
                                            {0x1, kAllLows},
                                            {0x2, low_bit(0x3)},
                                            {0x3, low_bit(0xA)},
                                            {0x7, low_bit(0xF)},
                                            {0xC, low_bit(0x2)},
                                            {0xE, low_bit(0xF)}});
constexpr NibbleSet kLiteralSet = nibble_set(
    {{0x0, kAllLows & ~low_bit(0x9)}, {0x1, kAllLows}, {0x7, low_bit(0xF)}, {0xC, low_bit(0x2)}, {0xE, low_bit(0xF)}});

struct Tables {
    __m256i low;
    __m256i high;
};

__attribute__((target("avx2"))) inline Tables load_tables(const NibbleSet& set) {
    return {_mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(set.low.data()))),
            _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(set.high.data())))};
}

// Nonzero lanes for the bytes of `x` in the set.
__attribute__((target("avx2"))) inline __m256i members(__m256i x, const Tables& t) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i low = _mm256_shuffle_epi8(t.low, _mm256_and_si256(x, nibble));
    const __m256i high = _mm256_shuffle_epi8(t.high, _mm256_and_si256(_mm256_srli_epi16(x, 4), nibble));
    return _mm256_and_si256(low, high);
}

__attribute__((target("avx2"))) inline unsigned member_mask(__m256i hits) {
    return ~static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(hits, _mm256_setzero_si256())));
}

__attribute__((target("avx2"))) inline __m256i load(const unsigned char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Needs n >= 32.
__attribute__((target("avx2"))) std::size_t find_avx2(const unsigned char* s, std::size_t i, std::size_t n,
                                                      const NibbleSet& set) noexcept {
    const Tables t = load_tables(set);
    while (n - i >= 64) {
        const __m256i first = members(load(s + i), t);
        const __m256i second = members(load(s + i + 32), t);
        const __m256i either = _mm256_or_si256(first, second);
        if (!_mm256_testz_si256(either, either)) {
            unsigned mask = member_mask(first);
            if (mask) return i + static_cast<std::size_t>(__builtin_ctz(mask));
            return i + 32 + static_cast<std::size_t>(__builtin_ctz(member_mask(second)));
        }
        i += 64;
    }
    if (n - i >= 32) {
        unsigned mask = member_mask(members(load(s + i), t));
        if (mask) return i + static_cast<std::size_t>(__builtin_ctz(mask));
        i += 32;
    }
    if (i == n) return n;
    // The last block ends at n and reaches back over bytes already passed,
    // whose bits are shifted out.
    unsigned mask = member_mask(members(load(s + n - 32), t)) >> (32 - (n - i));
    return mask ? i + static_cast<std::size_t>(__builtin_ctz(mask)) : n;
}

__attribute__((target("avx2"))) inline unsigned bytes_equal(__m256i x, char c) {
    return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(c))));
}

// Of the set's bytes `members` in the block `x`, those find_plain_special
// stops at: all but a ":" a non-space follows and a "#" a non-space
// precedes. A ":" or "#" at the edge of the block, whose neighbour lies
// outside it, is kept.
__attribute__((target("avx2"))) inline unsigned plain_stops(__m256i x, unsigned members) {
    const unsigned colons = bytes_equal(x, ':');
    const unsigned hashes = bytes_equal(x, '#');
    const unsigned spaces = bytes_equal(x, ' ');
    return (members & ~(colons | hashes)) | (colons & ((spaces >> 1) | 0x80000000u)) | (hashes & ((spaces << 1) | 1u));
}

// Needs n >= 32. Blocks without a byte of the set (most) cost what
// find_avx2's do; the neighbours are looked at only in the others.
__attribute__((target("avx2"))) std::size_t find_plain_avx2(const unsigned char* s, std::size_t i,
                                                            std::size_t n) noexcept {
    const Tables t = load_tables(kPlainSet);
    while (n - i >= 64) {
        const __m256i x = load(s + i);
        const __m256i y = load(s + i + 32);
        const __m256i first = members(x, t);
        const __m256i second = members(y, t);
        const __m256i either = _mm256_or_si256(first, second);
        if (!_mm256_testz_si256(either, either)) {
            unsigned mask = plain_stops(x, member_mask(first));
            if (mask) return i + static_cast<std::size_t>(__builtin_ctz(mask));
            mask = plain_stops(y, member_mask(second));
            if (mask) return i + 32 + static_cast<std::size_t>(__builtin_ctz(mask));
        }
        i += 64;
    }
    if (n - i >= 32) {
        const __m256i x = load(s + i);
        unsigned mask = member_mask(members(x, t));
        if (mask) mask = plain_stops(x, mask);
        if (mask) return i + static_cast<std::size_t>(__builtin_ctz(mask));
        i += 32;
    }
    if (i == n) return n;
    // The last block ends at n; the bits of the bytes before i are shifted
    // out. Its first bit may stand for a "#" whose neighbour was passed: a
    // stop too many at worst.
    const __m256i x = load(s + n - 32);
    unsigned mask = member_mask(members(x, t));
    if (mask) mask = plain_stops(x, mask) >> (32 - (n - i));
    return mask ? i + static_cast<std::size_t>(__builtin_ctz(mask)) : n;
}

#endif

}  // namespace

std::size_t find_plain_special_portable(const unsigned char* s, std::size_t i, std::size_t n) noexcept {
    return byte_scan::skip_ordinary<byte_scan::PlainSpecial>(s, i, n, plain_look);
}

std::size_t find_literal_stop_portable(const unsigned char* s, std::size_t i, std::size_t n) noexcept {
    return byte_scan::skip_ordinary<LiteralStopSpecial>(s, i, n, literal_look);
}

std::size_t find_plain_special(const unsigned char* s, std::size_t i, std::size_t n) noexcept {
#if defined(OSTREL_TEXT_SCAN_AVX2)
    if (n - i >= 32 && cpu_has_avx2()) return find_plain_avx2(s, i, n);
#endif
    return find_plain_special_portable(s, i, n);
}

std::size_t find_literal_stop(const unsigned char* s, std::size_t i, std::size_t n) noexcept {
#if defined(OSTREL_TEXT_SCAN_AVX2)
    if (n - i >= 32 && cpu_has_avx2()) return find_avx2(s, i, n, kLiteralSet);
#endif
    return find_literal_stop_portable(s, i, n);
}

bool vector_scans() noexcept {
#if defined(OSTREL_TEXT_SCAN_AVX2)
    return cpu_has_avx2();
#else
    return false;
#endif
}

}  // namespace ostrel::text_scan
