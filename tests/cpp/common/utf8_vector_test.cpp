// The vector UTF-8 check agrees with a byte-by-byte reading of the
// well-formed sequences, wherever a sequence falls against its 32-byte blocks.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "common/utf8.hpp"

namespace ostrel::utf8 {
namespace {

// Well-formed UTF-8, straight from the table of well-formed byte sequences.
bool reference_valid(const std::string& s) {
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    while (i < s.size()) {
        const unsigned char b = at(i);
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (b < 0x80)
            length = 1;
        else if (b >= 0xC2 && b <= 0xDF)
            length = 2;
        else if (b == 0xE0)
            length = 3, low = 0xA0;
        else if (b == 0xED)
            length = 3, high = 0x9F;
        else if (b >= 0xE1 && b <= 0xEF)
            length = 3;
        else if (b == 0xF0)
            length = 4, low = 0x90;
        else if (b == 0xF4)
            length = 4, high = 0x8F;
        else if (b >= 0xF1 && b <= 0xF3)
            length = 4;
        else
            return false;
        if (i + length > s.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if (at(i + k) < low || at(i + k) > high) return false;
            low = 0x80;
            high = 0xBF;
        }
        i += length;
    }
    return true;
}

void expect_agrees(const std::string& s) {
    const std::optional<bool> vector = vector_valid(s);
    if (!vector) GTEST_SKIP() << "no vector check on this processor";
    ASSERT_EQ(*vector, reference_valid(s)) << "text of " << s.size() << " bytes";
    ASSERT_EQ(!first_fault(s), reference_valid(s));
}

// Every sequence of up to three bytes (the third only after a lead of three
// or four bytes), in ASCII, ending the text or followed by more, at the
// places where it crosses a block boundary.
TEST(Utf8Vector, AgreesOnShortSequencesAtBlockBoundaries) {
    for (std::size_t at : {0u, 14u, 29u, 30u, 31u, 32u, 62u}) {
        for (std::size_t total : {at + 3, std::size_t{96}}) {
            std::string text(total, 'a');
            for (unsigned b0 = 0x80; b0 <= 0xFF; ++b0) {
                for (unsigned b1 = 0; b1 <= 0xFF; ++b1) {
                    text[at] = static_cast<char>(b0);
                    text[at + 1] = static_cast<char>(b1);
                    text[at + 2] = 'a';
                    expect_agrees(text.substr(0, at + 1));
                    expect_agrees(text.substr(0, at + 2));
                    expect_agrees(text);
                    if (b0 < 0xE0 || (b1 & 0xC0) != 0x80) continue;
                    for (unsigned b2 = 0; b2 <= 0xFF; b2 += (b2 >= 0x7E && b2 <= 0xC0) ? 1 : 7) {
                        text[at + 2] = static_cast<char>(b2);
                        expect_agrees(text);
                        expect_agrees(text.substr(0, at + 3));
                    }
                }
            }
        }
    }
}

TEST(Utf8Vector, AgreesOnFourByteSequencesAndMixedText) {
    std::string text(70, 'a');
    for (unsigned b0 = 0xF0; b0 <= 0xF8; ++b0)
        for (unsigned b1 = 0x7F; b1 <= 0xC0; ++b1)
            for (unsigned b2 : {0x7Fu, 0x80u, 0xBFu, 0xC0u})
                for (unsigned b3 : {0x00u, 0x7Fu, 0x80u, 0x9Fu, 0xBFu, 0xC0u, 0xF0u})
                    for (std::size_t at : {28u, 29u, 30u, 31u, 66u}) {
                        std::string t = text;
                        t[at] = static_cast<char>(b0);
                        t[at + 1] = static_cast<char>(b1);
                        t[at + 2] = static_cast<char>(b2);
                        t[at + 3] = static_cast<char>(b3);
                        expect_agrees(t);
                        expect_agrees(t.substr(0, at + 4));
                    }
    // Valid mixed text with one byte changed at random.
    const std::string words = "Größe Звезда 恒星の光 🌟 plain ascii text, ";
    std::mt19937 random(12);
    for (int round = 0; round < 20000; ++round) {
        std::string t;
        while (t.size() < 20 + random() % 200) t += words;
        expect_agrees(t);
        t[random() % t.size()] = static_cast<char>(random());
        expect_agrees(t);
        expect_agrees(t.substr(0, random() % t.size()));
    }
}

}  // namespace
}  // namespace ostrel::utf8
