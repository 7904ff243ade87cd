/*
 * Checks the text forms of scalar values. format_float gives the shortest text that reads back
 * exactly, switches to exponent notation at very small or large magnitudes, and uses YAML's `.inf`
 * and `.nan`. append_integer appends to a string it does not clear. format_timestamp renders dates
 * and date-times with optional fraction and offset. The escaping and quoting helpers are checked
 * against a table of single cases.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "value/scalar_text.hpp"

namespace ostrel {
namespace {

TEST(FormatFloat, ShortestTextPositionalOrExponent) {
    struct Case {
        double value;
        const char* text;
    };
    // Text is positional up to 1e15 and exponential from 1e16 up and below 0.0001. For example,
    // 0.00001 gives "1.0e-05": the mantissa keeps ".0" and the exponent has a sign and at least
    // two digits. NaN loses its sign.
    const Case cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {1.5, "1.5"},
        {3.0, "3.0"},
        {100.0, "100.0"},
        {0.1, "0.1"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.00001, "1.0e-05"},
        {1e15, "1000000000000000.0"},
        {1e16, "1.0e+16"},
        {1.5e-7, "1.5e-07"},
        {-1.5e-7, "-1.5e-07"},
        {1e100, "1.0e+100"},
        {12345.678, "12345.678"},
        {-2.5, "-2.5"},
        {1152921504606846976.0, "1.152921504606847e+18"},  // 2^60
        {123456789012345.6, "123456789012345.6"},
        {5e-324, "5.0e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {-2.2250738585072014e-308, "-2.2250738585072014e-308"},
        {std::numeric_limits<double>::infinity(), ".inf"},
        {-std::numeric_limits<double>::infinity(), "-.inf"},
        {std::numeric_limits<double>::quiet_NaN(), ".nan"},
        {-std::numeric_limits<double>::quiet_NaN(), ".nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_float(c.value), c.text) << c.text;
}

TEST(FormatFloat, TextReadsBackExactly) {
    // A spread of magnitudes and digit counts, through both notations.
    double v = 1.0 / 3.0;
    // v grows by 1.7 over 400 steps and wraps from above 1e200 to 1e-200. Its scaled copies land
    // in both notations, and each text must hold a '.' and parse back by stod to the identical
    // double.
    for (int i = 0; i < 400; ++i) {
        for (double x : {v, -v, v * 7.77e-9, v * 1.3e17}) {
            std::string text = format_float(x);
            EXPECT_NE(text.find('.'), std::string::npos) << text;
            EXPECT_EQ(std::stod(text), x) << text;
        }
        v *= 1.7;
        if (v > 1e200) v = 1e-200;
    }
}

TEST(AppendInteger, Extremes) {
    std::string out;
    // The int64 minimum has no positive counterpart, so its digits cannot come from negating it
    // first.
    append_integer(out, std::numeric_limits<std::int64_t>::min());
    out += ' ';
    append_integer(out, 0);
    out += ' ';
    append_integer(out, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(out, "-9223372036854775808 0 9223372036854775807");
}

TEST(FormatTimestamp, DatesAndDateTimes) {
    EXPECT_EQ(format_timestamp(YamlDate{2001, 2, 3}), "2001-02-03");
    EXPECT_EQ(format_timestamp(YamlDate{33, 12, 1}), "0033-12-01");
    // The last field is the offset in minutes, so -330 renders as "-05:30". A nonzero microsecond
    // gets six digits. An unset offset prints nothing, while a zero one prints "+00:00".
    YamlDateTime t{2001, 2, 3, 4, 5, 6, 500000, -330};
    EXPECT_EQ(format_timestamp(t), "2001-02-03T04:05:06.500000-05:30");
    t.microsecond = 0;
    t.offset_minutes.reset();
    EXPECT_EQ(format_timestamp(t), "2001-02-03T04:05:06");
    t.offset_minutes = 0;
    EXPECT_EQ(format_timestamp(t), "2001-02-03T04:05:06+00:00");
    t.offset_minutes = 1439;
    t.microsecond = 7;
    EXPECT_EQ(format_timestamp(t), "2001-02-03T04:05:06.000007+23:59");
    t.offset_minutes = -1;
    EXPECT_EQ(format_timestamp(t), "2001-02-03T04:05:06.000007-00:01");
}

TEST(EscapeDoubleQuoted, EscapeTable) {
    struct Case {
        std::string_view text;
        const char* escaped;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a\"b\\c", "a\\\"b\\\\c"},
        {std::string_view("\0x", 2), "\\0x"},
        {"\t\n\r", "\\t\\n\\r"},
        {"\x07\x1b\x7f", "\\x07\\x1b\\x7f"},
        {"\xC2\x80\xC2\x9F", "\\x80\\x9f"},
        {"\xC2\x85", "\xC2\x85"},  // NEL stays
        {"\xC3\xA9", "\xC3\xA9"},  // é stays
        {"\xC2\xA0", "\xC2\xA0"},  // NBSP stays
        {"\xEF\xBF\xBE\xEF\xBF\xBF", "\\ufffe\\uffff"},
        {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},  // U+FFFD stays
        {"\xE2\x80\xA8", "\xE2\x80\xA8"},  // U+2028 stays by default
    };
    for (const auto& c : cases) EXPECT_EQ(escape_double_quoted(c.text), c.escaped) << c.escaped;

    std::string out;
    // With the last argument true, NEL, U+2028 and the sequence after "c" get the short escapes
    // \N, \L and \P. The final multibyte sequence is copied as is.
    append_escaped_double_quoted(out,
                                 "a\xC2\x85"
                                 "b\xE2\x80\xA8"
                                 "c\xE2\x80\xA9\xE2\x82\xAC",
                                 true);
    EXPECT_EQ(out, "a\\Nb\\Lc\\P\xE2\x82\xAC");
}

TEST(QuotedForms, WriteSingleAndDouble) {
    std::string out;
    // Inner single quotes are doubled, so "''" becomes six quotes. All three writes append to the
    // same `out` in call order.
    write_single_quoted("it's", out);
    write_single_quoted("''", out);
    write_double_quoted("say \"hi\"", out);
    EXPECT_EQ(out,
              "'it''s'"
              "''''''"
              "\"say \\\"hi\\\"\"");
}

}  // namespace
}  // namespace ostrel
