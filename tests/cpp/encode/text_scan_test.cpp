// The writer's long-text scans, on the vector road and the portable one, at
// every length, start and position of the bytes that matter (the 64- and
// 32-byte blocks and the last block that reaches back all meet these
// texts): the literal-block scan finds exactly what a byte-by-byte loop
// finds; the plain-scalar scan stops only at bytes of its set and passes
// over nothing harmful. Neither reads outside the text.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "encode/text_scan.hpp"

namespace ostrel {
namespace {

bool plain_special(unsigned char c) { return c < 0x20 || c == 0x7F || c == '#' || c == ':' || c == 0xC2 || c == 0xEF; }
bool literal_stop(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F || c == 0xC2 || c == 0xEF; }

// Neighbours of the interesting bytes in value and in each nibble.
const unsigned char kTricky[] = {0x00, 0x01, 0x09, 0x0A, 0x0D, 0x19, 0x1F, 0x20, 0x22, 0x23,
                                 0x24, 0x2A, 0x33, 0x39, 0x3A, 0x3B, 0x4A, 0x6F, 0x7E, 0x7F,
                                 0x80, 0x8F, 0xC1, 0xC2, 0xC3, 0xD2, 0xE2, 0xEE, 0xEF, 0xFF};

// What a plain scalar cannot hold: "#" after a space, ":" before one or at
// the end, and the rest of the set wherever it stands.
bool plain_harmful(const unsigned char* s, std::size_t j, std::size_t n) {
    if (s[j] == '#') return j > 0 && s[j - 1] == ' ';
    if (s[j] == ':') return j + 1 == n || s[j + 1] == ' ';
    return plain_special(s[j]);
}

using Scan = std::size_t (*)(const unsigned char*, std::size_t, std::size_t) noexcept;

// Calls check(text, n, from) over random texts of every length up to 160.
template <class Check>
void over_texts(std::uint32_t seed, Check check) {
    std::mt19937 rng(seed);
    for (std::size_t n = 0; n <= 160; ++n) {
        for (int round = 0; round < 12; ++round) {
            // An exactly sized heap block: ASan reports any read past it.
            auto text = std::make_unique<unsigned char[]>(n ? n : 1);
            // Some texts hold nothing to find, the rest a few tricky bytes.
            const unsigned rarity = round < 3 ? 0 : 2 + rng() % 40;
            for (std::size_t i = 0; i < n; ++i) {
                text[i] = rarity && rng() % rarity == 0 ? kTricky[rng() % sizeof kTricky]
                                                        : static_cast<unsigned char>('a' + rng() % 26);
            }
            for (std::size_t from = 0; from <= n; ++from) check(text.get(), n, from);
        }
    }
}

void check_exact(Scan scan, std::uint32_t seed) {
    over_texts(seed, [&](const unsigned char* text, std::size_t n, std::size_t from) {
        std::size_t expected = from;
        while (expected < n && !literal_stop(text[expected])) ++expected;
        ASSERT_EQ(scan(text, from, n), expected) << "n " << n << " from " << from;
    });
}

void check_plain(Scan scan, std::uint32_t seed) {
    over_texts(seed, [&](const unsigned char* text, std::size_t n, std::size_t from) {
        std::size_t stop = scan(text, from, n);
        ASSERT_LE(stop, n);
        ASSERT_GE(stop, from);
        if (stop < n) {
            ASSERT_TRUE(plain_special(text[stop])) << "n " << n << " from " << from;
        }
        for (std::size_t j = from; j < stop; ++j)
            ASSERT_FALSE(plain_harmful(text, j, n)) << "n " << n << " from " << from << " passed " << j;
    });
}

TEST(TextScan, PlainSpecialBytes) {
    check_plain(text_scan::find_plain_special, 1);
    check_plain(text_scan::find_plain_special_portable, 2);
}

TEST(TextScan, LiteralStops) {
    check_exact(text_scan::find_literal_stop, 3);
    check_exact(text_scan::find_literal_stop_portable, 4);
}

// Every byte value alone in a long text, at a position each block size
// meets differently: the sets are exact, not supersets.
TEST(TextScan, EveryByteValue) {
    for (unsigned value = 0; value < 256; ++value) {
        for (std::size_t at : {0u, 31u, 32u, 63u, 64u, 95u, 99u}) {
            unsigned char text[100];
            for (auto& c : text) c = 'x';
            text[at] = static_cast<unsigned char>(value);
            auto c = static_cast<unsigned char>(value);
            // Between letters, ":" and "#" are harmless and may be passed.
            if (c != ':' && c != '#') {
                EXPECT_EQ(text_scan::find_plain_special(text, 0, sizeof text), plain_special(c) ? at : sizeof text)
                    << value << " at " << at;
            }
            EXPECT_EQ(text_scan::find_literal_stop(text, 0, sizeof text), literal_stop(c) ? at : sizeof text)
                << value << " at " << at;
        }
    }
}

}  // namespace
}  // namespace ostrel
