// The disallowed-character check. It runs over the whole text before the
// first token, so a bad byte anywhere wins over any syntax error; the line and
// column of the culprit are counted only once one is found.
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define OSTREL_CHECK_AVX2 1
#endif

#include "common/cpu_features.hpp"
#include "common/utf8.hpp"
#include "scanner/messages.hpp"
#include "scanner/scanner_state.hpp"

namespace ostrel::detail {
namespace {

// Bytes that need a closer look: C0 controls other than tab/LF/CR, DEL, and
// the lead bytes of the two refused multi-byte ranges (C2 80-9F, EF BF BE/BF).
struct SuspectTable {
    bool bits[256];
};
constexpr SuspectTable make_suspect_table() {
    SuspectTable t{};
    for (unsigned c = 0; c < 0x20; ++c) t.bits[c] = c != '\t' && c != '\n' && c != '\r';
    t.bits[0x7F] = true;
    t.bits[0xC2] = true;
    t.bits[0xEF] = true;
    return t;
}
constexpr SuspectTable kSuspect = make_suspect_table();

// Sixteen bytes at a time: does any byte need a closer look? Exact per
// byte: C0 controls other than tab, LF and CR, DEL, and the lead bytes C2
// and EF. SSE2 on x86 (the unsigned "<= 0x1F" is a max and a compare);
// the compiler's generic vectors elsewhere.
#if defined(__SSE2__)
inline unsigned suspect_mask(const unsigned char* p) {
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
    __m128i allowed =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\n')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\t'))),
                     _mm_cmpeq_epi8(x, _mm_set1_epi8('\r')));
    __m128i lead = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xC2))),
                                _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(0xEF))));
    __m128i flagged =
        _mm_or_si128(_mm_andnot_si128(allowed, control), _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(0x7F)), lead));
    return static_cast<unsigned>(_mm_movemask_epi8(flagged));
}

// Sixty-four bytes, four blocks folded into one test.
inline bool block64_has_suspect(const unsigned char* p) {
    return (suspect_mask(p) | suspect_mask(p + 16) | suspect_mask(p + 32) | suspect_mask(p + 48)) != 0;
}
#else
using Bytes16 = unsigned char __attribute__((vector_size(16)));

inline unsigned suspect_mask(const unsigned char* p) {
    Bytes16 x;
    std::memcpy(&x, p, 16);
    auto control = (x < 0x20) & (x != '\n') & (x != '\t') & (x != '\r');
    auto flagged = control | (x == 0x7F) | (x == 0xC2) | (x == 0xEF);
    std::uint64_t halves[2];
    std::memcpy(halves, &flagged, 16);
    return (halves[0] | halves[1]) != 0;
}

inline bool block64_has_suspect(const unsigned char* p) {
    return (suspect_mask(p) | suspect_mask(p + 16) | suspect_mask(p + 32) | suspect_mask(p + 48)) != 0;
}
#endif

// The same test, sixty-four bytes in two AVX2 blocks, where the processor
// has them; the SSE2 form elsewhere.
#if defined(OSTREL_CHECK_AVX2)
__attribute__((target("avx2"))) inline __m256i suspect_bytes_avx2(const unsigned char* p) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i control = _mm256_cmpeq_epi8(_mm256_max_epu8(x, _mm256_set1_epi8(0x1F)), _mm256_set1_epi8(0x1F));
    const __m256i allowed = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8('\n')), _mm256_cmpeq_epi8(x, _mm256_set1_epi8('\t'))),
        _mm256_cmpeq_epi8(x, _mm256_set1_epi8('\r')));
    const __m256i lead = _mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(0xC2))),
                                         _mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(0xEF))));
    return _mm256_or_si256(_mm256_andnot_si256(allowed, control),
                           _mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(0x7F)), lead));
}

// Past the blocks of sixty-four bytes from `p` with nothing to look at.
__attribute__((target("avx2"))) const unsigned char* skip_clean_blocks_avx2(const unsigned char* p,
                                                                            const unsigned char* end) {
    while (end - p >= 64) {
        const __m256i flagged = _mm256_or_si256(suspect_bytes_avx2(p), suspect_bytes_avx2(p + 32));
        if (!_mm256_testz_si256(flagged, flagged)) break;
        p += 64;
    }
    return p;
}
#endif

const unsigned char* skip_clean_blocks(const unsigned char* p, const unsigned char* end) {
#if defined(OSTREL_CHECK_AVX2)
    if (cpu_has_avx2()) return skip_clean_blocks_avx2(p, end);
#endif
    while (end - p >= 64 && !block64_has_suspect(p)) p += 64;
    return p;
}

}  // namespace

bool check_input(ScannerState& s) {
    const auto* begin = reinterpret_cast<const unsigned char*>(s.text);
    const unsigned char* p = begin + s.start_offset;
    const unsigned char* end = begin + s.size;
    for (;;) {
        p = skip_clean_blocks(p, end);
        while (end - p >= 16 && !suspect_mask(p)) p += 16;
        if (p >= end) return true;
        // Look at up to sixteen bytes one by one, then return to the fast path.
        const unsigned char* stop = end - p > 16 ? p + 16 : end;
        for (; p < stop; ++p) {
            if (!kSuspect.bits[*p]) continue;
            std::optional<char32_t> cp = utf8::refused_code_point(p, end);
            if (!cp) continue;
            // Count the position from the start of the text.
            std::uint32_t line = 0, column = 0;
            for (const unsigned char* q = begin + s.start_offset; q < p; ++q) {
                if (*q == '\n' || (*q == '\r' && (q + 1 >= p || q[1] != '\n'))) {
                    ++line;
                    column = 0;
                } else if (*q != '\r' && (*q & 0xC0) != 0x80) {
                    ++column;
                }
            }
            return s.fail(fill_message(scanner_messages::kDisallowedCharacter, {hex_upper(*cp, 4)}),
                          Span{s.file_id, line, column, static_cast<std::uint32_t>(p - begin)});
        }
    }
}

}  // namespace ostrel::detail
