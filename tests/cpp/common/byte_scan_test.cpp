// The many-bytes-at-a-time scans must find exactly what a byte-by-byte loop
// finds, at every length, offset and position of the byte that matters (the
// sixteen-byte, eight-byte and tail paths all meet these texts), and must
// never read outside the text.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/byte_scan.hpp"

namespace ostrel {
namespace {

bool json_look(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c == 0xE2; }
bool literal_look(unsigned char c) {
    return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7F || c == 0xC2 || c == 0xEF;
}
bool plain_look(unsigned char c) { return c < 0x20 || c == 0x7F || c == '#' || c == ':' || c == 0xC2 || c == 0xEF; }
bool quoted_look(unsigned char c) { return c < 0x20 || c == 0x7F || c == '"' || c == '\\' || c == 0xC2 || c == 0xEF; }
bool quoted_breaks_look(unsigned char c) { return quoted_look(c) || c == 0xE2; }

// Bytes that sit right next to the interesting ones in value (borrows in the
// word tests) or are interesting to some other scan.
const unsigned char kTricky[] = {0x00, 0x01, 0x09, 0x0A, 0x0D, 0x1F, 0x20, 0x21, 0x22, 0x23,
                                 0x3A, 0x3B, 0x5B, 0x5C, 0x5D, 0x7E, 0x7F, 0x80, 0xA0, 0xC1,
                                 0xC2, 0xC3, 0xE1, 0xE2, 0xE3, 0xEE, 0xEF, 0xF0, 0xFF};

template <class Special, class Look>
void check_scan(Look look, std::uint32_t seed) {
    std::mt19937 rng(seed);
    for (std::size_t n = 0; n <= 70; ++n) {
        for (int round = 0; round < 40; ++round) {
            // An exactly sized heap block: ASan reports any read past it.
            auto text = std::make_unique<unsigned char[]>(n ? n : 1);
            for (std::size_t i = 0; i < n; ++i) {
                // Mostly ordinary letters, some tricky bytes anywhere.
                text[i] = rng() % 4 ? static_cast<unsigned char>('a' + rng() % 26) : kTricky[rng() % sizeof kTricky];
            }
            for (std::size_t from = 0; from <= n; ++from) {
                std::size_t expected = from;
                while (expected < n && !look(text[expected])) ++expected;
                ASSERT_EQ(byte_scan::skip_ordinary<Special>(text.get(), from, n, look), expected)
                    << "n " << n << " from " << from;
            }
            if (n <= 16) {
                bool any = false;
                for (std::size_t i = 0; i < n; ++i) any |= look(text[i]);
                // A quick "ordinary" answer is never wrong (a false alarm is allowed).
                if (byte_scan::short_is_ordinary<Special>(text.get(), n)) {
                    ASSERT_FALSE(any) << "n " << n;
                }
            }
        }
    }
}

TEST(ByteScan, JsonStrings) { check_scan<byte_scan::JsonSpecial>(json_look, 1); }
TEST(ByteScan, LiteralBlocks) { check_scan<byte_scan::LiteralSpecial>(literal_look, 2); }
TEST(ByteScan, PlainScalars) { check_scan<byte_scan::PlainSpecial>(plain_look, 3); }
TEST(ByteScan, DoubleQuotedScalars) {
    check_scan<byte_scan::DoubleQuotedSpecial>(quoted_look, 4);
    check_scan<byte_scan::DoubleQuotedBreaksSpecial>(quoted_breaks_look, 5);
}

TEST(ByteScan, ShortOrdinaryTextIsRecognised) {
    // Texts with nothing to look at pass the quick test at every length.
    const std::string letters = "abcdefghijklmnop";
    for (std::size_t n = 0; n <= 16; ++n) {
        const auto* s = reinterpret_cast<const unsigned char*>(letters.data());
        EXPECT_TRUE(byte_scan::short_is_ordinary<byte_scan::JsonSpecial>(s, n)) << n;
        EXPECT_TRUE(byte_scan::short_is_ordinary<byte_scan::PlainSpecial>(s, n)) << n;
    }
}

}  // namespace
}  // namespace ostrel
