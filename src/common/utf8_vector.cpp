// UTF-8 validation thirty-two bytes at a time, on processors with AVX2.
//
// Every pair of adjacent bytes is classified through three 16-entry tables
// (the high nibble of the first byte, its low nibble, the high nibble of the
// second); a pair is ill-formed when the three classes share a bit. The
// third and fourth bytes of three- and four-byte sequences are checked by
// looking two and three bytes back. The answer is only "valid or not": a
// caller that needs the position of the fault walks the text byte by byte.
#include "common/cpu_features.hpp"
#include "common/utf8.hpp"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define OSTREL_UTF8_AVX2 1
#endif

namespace ostrel::utf8 {

#if defined(OSTREL_UTF8_AVX2)
namespace {

// Classes of a pair of bytes (first, second).
constexpr std::uint8_t kTooShort = 1 << 0;      // 11______ 0_______ or 11______ 11______
constexpr std::uint8_t kTooLong = 1 << 1;       // 0_______ 10______
constexpr std::uint8_t kOverlong3 = 1 << 2;     // 11100000 100_____
constexpr std::uint8_t kTooLarge = 1 << 3;      // 11110100 1001____, 11110101+ ...
constexpr std::uint8_t kSurrogate = 1 << 4;     // 11101101 101_____
constexpr std::uint8_t kOverlong2 = 1 << 5;     // 1100000_ 10______
constexpr std::uint8_t kTooLarge1000 = 1 << 6;  // 11110101+ 1000____
constexpr std::uint8_t kOverlong4 = 1 << 6;     // 11110000 1000____
constexpr std::uint8_t kTwoConts = 1 << 7;      // 10______ 10______
constexpr std::uint8_t kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("avx2"))) inline __m256i table(std::uint8_t t0, std::uint8_t t1, std::uint8_t t2, std::uint8_t t3,
                                                     std::uint8_t t4, std::uint8_t t5, std::uint8_t t6, std::uint8_t t7,
                                                     std::uint8_t t8, std::uint8_t t9, std::uint8_t t10,
                                                     std::uint8_t t11, std::uint8_t t12, std::uint8_t t13,
                                                     std::uint8_t t14, std::uint8_t t15) {
    return _mm256_setr_epi8(t0, t1, t2, t3, t4, t5, t6, t7, t8, t9, t10, t11, t12, t13, t14, t15, t0, t1, t2, t3, t4,
                            t5, t6, t7, t8, t9, t10, t11, t12, t13, t14, t15);
}

// The bytes of `input` moved `n` places later, the gap filled from the end
// of `prev`.
template <int N>
__attribute__((target("avx2"))) inline __m256i shifted(__m256i input, __m256i prev) {
    return _mm256_alignr_epi8(input, _mm256_permute2x128_si256(prev, input, 0x21), 16 - N);
}

__attribute__((target("avx2"))) inline __m256i high_nibbles(__m256i v) {
    return _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x0F));
}

struct Checker {
    __m256i error;
    __m256i prev;  // the block before, zeros at the start

    __attribute__((target("avx2"))) void block(__m256i input) {
        const __m256i prev1 = shifted<1>(input, prev);
        const __m256i byte_1_high = _mm256_shuffle_epi8(
            table(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts, kTwoConts,
                  kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
                  kTooShort | kTooLarge | kTooLarge1000 | kOverlong4),
            high_nibbles(prev1));
        const std::uint8_t large = kCarry | kTooLarge | kTooLarge1000;
        const __m256i byte_1_low =
            _mm256_shuffle_epi8(table(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry,
                                      kCarry, kCarry | kTooLarge, large, large, large, large, large, large, large,
                                      large, large | kSurrogate, large, large),
                                _mm256_and_si256(prev1, _mm256_set1_epi8(0x0F)));
        const std::uint8_t cont8 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge1000 | kOverlong4;
        const std::uint8_t cont9 = kTooLong | kOverlong2 | kTwoConts | kOverlong3 | kTooLarge;
        const std::uint8_t cont_ab = kTooLong | kOverlong2 | kTwoConts | kSurrogate | kTooLarge;
        const __m256i byte_2_high = _mm256_shuffle_epi8(
            table(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, cont8, cont9,
                  cont_ab, cont_ab, kTooShort, kTooShort, kTooShort, kTooShort),
            high_nibbles(input));
        const __m256i special = _mm256_and_si256(_mm256_and_si256(byte_1_high, byte_1_low), byte_2_high);
        // Third and fourth bytes: two back from a lead of 1110____ or
        // above, three back from 11110___ or above, must be continuations.
        const __m256i third =
            _mm256_subs_epu8(shifted<2>(input, prev), _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80)));
        const __m256i fourth =
            _mm256_subs_epu8(shifted<3>(input, prev), _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80)));
        const __m256i must23 =
            _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(static_cast<char>(0x80)));
        error = _mm256_or_si256(error, _mm256_xor_si256(must23, special));
        prev = input;
    }
};

// Validates [p, p + n); with `shape`, also counts its continuation bytes
// and finds its largest byte.
template <bool kShape>
__attribute__((target("avx2"))) bool valid_avx2(const unsigned char* p, std::size_t n, Shape* shape) {
    Checker checker{_mm256_setzero_si256(), _mm256_setzero_si256()};
    __m256i widest = _mm256_setzero_si256();
    std::size_t continuation = 0;
    std::size_t i = 0;
    for (; n - i >= 32; i += 32) {
        const __m256i input = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        checker.block(input);
        if constexpr (kShape) {
            // 0x80..0xBF, read as signed bytes, are the ones below -64.
            const auto marks =
                static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_set1_epi8(-64), input)));
            continuation += count_bits(marks);
            widest = _mm256_max_epu8(widest, input);
        }
    }
    // The rest, padded with zeros: an unfinished sequence at the end meets
    // an ASCII byte and counts as too short.
    alignas(32) unsigned char last[32] = {};
    if (n > i) std::memcpy(last, p + i, n - i);
    const __m256i input = _mm256_load_si256(reinterpret_cast<const __m256i*>(last));
    checker.block(input);
    if (!_mm256_testz_si256(checker.error, checker.error)) return false;
    if constexpr (kShape) {
        const auto marks =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_set1_epi8(-64), input)));
        continuation += count_bits(marks);
        widest = _mm256_max_epu8(widest, input);
        alignas(32) unsigned char lanes[32];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), widest);
        unsigned char max_byte = 0;
        for (unsigned char lane : lanes) max_byte = lane > max_byte ? lane : max_byte;
        *shape = Shape{continuation, max_byte};
    }
    return true;
}

}  // namespace

std::optional<bool> vector_valid(std::string_view text) noexcept {
    if (!cpu_has_avx2()) return std::nullopt;
    return valid_avx2<false>(reinterpret_cast<const unsigned char*>(text.data()), text.size(), nullptr);
}

std::optional<Shape> vector_shape(std::string_view text) noexcept {
    Shape shape;
    if (!cpu_has_avx2() || !valid_avx2<true>(reinterpret_cast<const unsigned char*>(text.data()), text.size(), &shape))
        return std::nullopt;
    return shape;
}

#else

std::optional<bool> vector_valid(std::string_view) noexcept { return std::nullopt; }
std::optional<Shape> vector_shape(std::string_view) noexcept { return std::nullopt; }

#endif

}  // namespace ostrel::utf8
