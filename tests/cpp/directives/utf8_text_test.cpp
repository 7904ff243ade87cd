/*
 * Checks is_valid_utf8 and utf8_lossy against one table. Each row gives a byte string, whether
 * strict checking accepts it, and the text lossy decoding makes of it, with bad bytes turned into
 * U+FFFD.
 */
#include "directives/utf8_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ostrel {
namespace {

TEST(Utf8Text, StrictCheckAndLossyText) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string bytes;
        bool valid;
        std::string lossy;
    };
    // An embedded NUL is valid. The overlong, surrogate and out-of-range forms give one
    // replacement per byte, while a truncated sequence gives just one, even when an ASCII byte
    // follows it.
    const Case cases[] = {
        {"plain", true, "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {std::string("a\0b", 3), true, std::string("a\0b", 3)},
        {"\xC0\xAF", false, fffd + fffd},             // overlong
        {"\xED\xA0\x80", false, fffd + fffd + fffd},  // surrogate
        {"\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},
        {"\xE2\x82", false, fffd},  // truncated: one maximal subpart
        {"\xE2\x82x", false, fffd + "x"},
        {"\xFFok", false, fffd + "ok"},
        {"\x85", false, fffd},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
        EXPECT_EQ(utf8_lossy(c.bytes), c.lossy);
    }
}

}  // namespace
}  // namespace ostrel
