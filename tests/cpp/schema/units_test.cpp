// The small pieces: number text and multiples, count limits, pointer
// segments, and the in-file schema reference.

#include <gtest/gtest.h>

#include <cmath>
#include <compare>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "schema/schema_numbers.hpp"
#include "schema/schema_pointer.hpp"
#include "schema/schema_reference.hpp"
#include "test_trees.hpp"
#include "value/debug_render.hpp"

namespace ostrel {
namespace {

// Each expected text is in fixed notation with no exponent. 1e21 spells out all 22 digits, and
// 5e-324 becomes "0." followed by 323 zeros and a 5, 326 characters in all. The largest double has
// 309 integer digits. Negative zero keeps its sign, while NaN and negative infinity get words
// instead of digits.
TEST(SchemaNumbers, Text) {
    EXPECT_EQ(format_schema_number(5), "5");
    EXPECT_EQ(format_schema_number(2.5), "2.5");
    EXPECT_EQ(format_schema_number(0.1), "0.1");
    EXPECT_EQ(format_schema_number(1e21), "1000000000000000000000");
    EXPECT_EQ(format_schema_number(1e-7), "0.0000001");
    EXPECT_EQ(format_schema_number(-0.0), "-0");
    EXPECT_EQ(format_schema_number(std::nan("")), "NaN");
    EXPECT_EQ(format_schema_number(-INFINITY), "-inf");
    EXPECT_EQ(format_schema_number(5e-324).size(), 326u);
    EXPECT_EQ(format_schema_number(std::numeric_limits<double>::max()).size(), 309u);
}

// is_multiple_within_tolerance takes two doubles and gives a plain bool. Zero of either sign
// counts as a multiple of any divisor shown here, and so does 1e308 of 1e307, with the quotient
// 10.
TEST(SchemaNumbers, MultiplesWithinTolerance) {
    EXPECT_TRUE(is_multiple_within_tolerance(0.3, 0.1));
    EXPECT_TRUE(is_multiple_within_tolerance(-0.3, 0.1));
    EXPECT_FALSE(is_multiple_within_tolerance(0.35, 0.1));
    EXPECT_TRUE(is_multiple_within_tolerance(1e308, 1e307));
    EXPECT_TRUE(is_multiple_within_tolerance(0.0, 7.5));
    EXPECT_TRUE(is_multiple_within_tolerance(-0.0, 1e-300));
    // A value far below the divisor rounds to the quotient 0: no multiple,
    // whatever the divisor's size.
    EXPECT_FALSE(is_multiple_within_tolerance(2.5, 1e20));
    // Negative values act like positive ones: -1e-10 over 1e6 also rounds to the quotient 0.
    EXPECT_FALSE(is_multiple_within_tolerance(1e-10, 1e6));
    EXPECT_FALSE(is_multiple_within_tolerance(-1e-10, 1e6));
    // An equal value and divisor give the quotient 1 and no rest.
    EXPECT_TRUE(is_multiple_within_tolerance(1e20, 1e20));
    // Above half the divisor the quotient is 1, and the rest is too large.
    EXPECT_FALSE(is_multiple_within_tolerance(0.6, 1.0));
    // The bound follows the value: an error of a few units in its last place.
    const double v = 4503599627370496.0 * 3;  // 3 · 2^52: an exact multiple
    // 3 · 2^52 divided by 3 is exactly 2^52, so this checks that the bound accepts an exact
    // quotient at a value this large.
    EXPECT_TRUE(is_multiple_within_tolerance(v, 3));
    // One step above 0.3 stays within the few-ulp bound around the quotient 3. Adding 1e-12 moves
    // it roughly 18000 ulps of 0.3 away, so it fails.
    EXPECT_TRUE(is_multiple_within_tolerance(std::nextafter(0.3, 1.0), 0.1));
    EXPECT_FALSE(is_multiple_within_tolerance(0.3 + 1e-12, 0.1));
    // The quotient overflows: no multiple, and the bound must not overflow
    // to infinity with it.
    EXPECT_FALSE(is_multiple_within_tolerance(1e308, 0.123456789));
    // Neither an infinite nor a NaN value is a multiple of 3.
    EXPECT_FALSE(is_multiple_within_tolerance(INFINITY, 3));
    EXPECT_FALSE(is_multiple_within_tolerance(std::nan(""), 3));
}

// schema_count_limit turns a keyword value into a whole count. A float must be integral, and one
// outside the int64 range clamps to the nearer end: 2^63 becomes INT64_MAX, while -2^63 fits
// exactly. Non-integral floats, infinity, big integers and strings give no limit at all.
TEST(SchemaNumbers, CountLimitsSaturate) {
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    // A negative integer passes through unchanged; nothing clamps it to zero.
    EXPECT_EQ(schema_count_limit(YamlValue::integer(-1)), -1);
    EXPECT_EQ(schema_count_limit(YamlValue::floating(2.0)), 2);
    EXPECT_EQ(schema_count_limit(YamlValue::floating(0x1p63)), max);
    EXPECT_EQ(schema_count_limit(YamlValue::floating(-0x1p63)), min);
    EXPECT_EQ(schema_count_limit(YamlValue::floating(-1e300)), min);
    EXPECT_EQ(schema_count_limit(YamlValue::floating(2.5)), std::nullopt);
    EXPECT_EQ(schema_count_limit(YamlValue::floating(INFINITY)), std::nullopt);
    EXPECT_EQ(schema_count_limit(YamlValue::big_int(Text::own("99999999999999999999"))), std::nullopt);
    EXPECT_EQ(schema_count_limit(YamlValue::string(Text::own("2"))), std::nullopt);
}

// exact_integer_multiple decides divisibility for Int and BigInt values of any size. The multiple
// helper also fails the test whenever no verdict comes back.
TEST(SchemaNumbers, ExactIntegers) {
    auto big = [](const char* text) { return YamlValue::big_int(Text::own(text)); };
    auto multiple = [](const YamlValue& value, const YamlValue& divisor) {
        const std::optional<bool> verdict = exact_integer_multiple(value, divisor);
        EXPECT_TRUE(verdict.has_value());
        return verdict.value_or(false);
    };
    // 10^40 has digit sum 1, so dividing it by 3 leaves 1; 10^40 + 2 has digit sum 3 and divides
    // evenly.
    const std::string ten_40 = "1" + std::string(40, '0');
    // Integers of any size: 10^40 is no multiple of 3, 10^40 + 2 is.
    EXPECT_FALSE(multiple(big(ten_40.c_str()), YamlValue::integer(3)));
    EXPECT_TRUE(multiple(big(("1" + std::string(39, '0') + "2").c_str()), YamlValue::integer(3)));
    EXPECT_TRUE(multiple(big(ten_40.c_str()), big("100000000000000000000")));
    EXPECT_FALSE(multiple(big(ten_40.c_str()), big("300000000000000000000")));
    // BigInt text may carry a sign, a leading "+" and underscores between digits. "+1_000_000"
    // reads as 10^6, which divides -9·10^60.
    EXPECT_TRUE(multiple(big(("-" + std::string(1, '9') + std::string(60, '0')).c_str()), big("+1_000_000")));
    // 2^127 - 1 is prime.
    EXPECT_FALSE(multiple(big("170141183460469231731687303715884105727"), YamlValue::integer(3)));
    // Hex spelling is accepted as well. 0x7FFF...F with 32 hex digits is 2^127 − 1, the same
    // number as the decimal divisor, so the verdict is true.
    EXPECT_TRUE(multiple(big("0x" "7FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"), big("170141183460469231731687303715884105727")));
    // An int64 against a BigInt divisor: any value is a multiple of 1, 7 is below 10^20 and so no
    // multiple of it, and 0 is a multiple of it.
    EXPECT_TRUE(multiple(YamlValue::integer(7), big("1")));
    EXPECT_FALSE(multiple(YamlValue::integer(7), big("100000000000000000000")));
    EXPECT_TRUE(multiple(YamlValue::integer(0), big("100000000000000000000")));
    // INT64_MIN is -2^63, so 2^32 divides it and 3 does not. Dividing it by -1 would overflow
    // int64, yet the verdict is still true.
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    EXPECT_TRUE(multiple(YamlValue::integer(min), YamlValue::integer(std::int64_t{1} << 32)));
    EXPECT_FALSE(multiple(YamlValue::integer(min), YamlValue::integer(3)));
    EXPECT_TRUE(multiple(YamlValue::integer(min), YamlValue::integer(-1)));
    // A float on either side leaves the verdict to the tolerance rule.
    EXPECT_FALSE(exact_integer_multiple(YamlValue::floating(6.0), YamlValue::integer(3)));
    // EXPECT_FALSE on the optional checks that no verdict comes back, not that the verdict is
    // false. In both cases 6 is a multiple of 3.
    EXPECT_FALSE(exact_integer_multiple(YamlValue::integer(6), YamlValue::floating(3.0)));
}

// compare_schema_numbers orders Int, BigInt and Float values exactly, without first rounding the
// integer to a double. Each case below is checked in both argument orders.
TEST(SchemaNumbers, ExactOrder) {
    auto big = [](const std::string& text) { return YamlValue::big_int(Text::own(text)); };
    auto flt = [](double f) { return YamlValue::floating(f); };
    auto integer = [](std::int64_t i) { return YamlValue::integer(i); };
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    using O = std::partial_ordering;
    // expected is the order of a against b.
    struct Case {
        YamlValue a;
        YamlValue b;
        O expected;
    };
    // 2^53 + 1 has no double of its own and rounds onto 2^53, which would make the first pair look
    // equal; the exact comparison gives greater. In the same way INT64_MAX rounds up to 2^63, yet
    // the exact result is less.
    const Case cases[] = {
        // Integers that a float rounds onto their neighbour.
        {integer((std::int64_t{1} << 53) + 1), flt(0x1p53), O::greater},
        {integer(-(std::int64_t{1} << 53) - 1), flt(-0x1p53), O::less},
        {integer(max), flt(0x1p63), O::less},
        {integer(min), flt(-0x1p63), O::equivalent},
        {integer(min + 1), flt(-0x1p63), O::greater},
        {integer(3), flt(3.5), O::less},
        {integer(-4), flt(-3.5), O::less},
        {integer(-3), flt(-3.5), O::greater},
        {integer(0), flt(-0.0), O::equivalent},
        // Big integers, however written, against floats and integers.
        {big("18446744073709551617"), flt(0x1p64), O::greater},
        {big("18446744073709551616"), flt(0x1p64), O::equivalent},
        {big("+0_018_446_744_073_709_551_615"), flt(0x1p64), O::less},
        {big("0x10000000000000001"), big("18446744073709551616"), O::greater},
        {big("-100000000000000000001"), flt(-1e20), O::less},
        {big("-99999999999999999999"), flt(-1e20), O::greater},
        {big("+3"), flt(3.5), O::less},
        {big("-3"), flt(-3.5), O::greater},
        {big("9223372036854775808"), integer(max), O::greater},
        {big("-9223372036854775809"), integer(min), O::less},
        {big("-00"), integer(0), O::equivalent},
        {big("1" + std::string(400, '0')), flt(1.7976931348623157e308), O::greater},
        {big("-1" + std::string(400, '0')), flt(-INFINITY), O::greater},
        {big("1" + std::string(400, '0')), flt(INFINITY), O::less},
        {flt(0.5), big("1"), O::less},
        {flt(2.0), flt(2.0), O::equivalent},
        // NaN and what is no number are unordered.
        {flt(std::nan("")), integer(1), O::unordered},
        {big("1"), flt(std::nan("")), O::unordered},
        {flt(std::nan("")), flt(std::nan("")), O::unordered},
        {YamlValue::boolean(true), integer(1), O::unordered},
        {YamlValue::string(Text::own("1")), integer(1), O::unordered},
    };
    for (const Case& c : cases) {
        // pair labels each failure with both rendered operands.
        const std::string pair = debug_render(c.a) + " <=> " + debug_render(c.b);
        EXPECT_EQ(compare_schema_numbers(c.a, c.b), c.expected) << pair;
        // 0 <=> expected swaps less and greater and keeps equivalent and unordered. That is the
        // order expected once the operands trade places.
        EXPECT_EQ(compare_schema_numbers(c.b, c.a), 0 <=> c.expected) << pair << ", reversed";
        // Given the floats that round the numbers, the order is the same.
        const std::optional<double> a = number_as_f64(c.a);
        const std::optional<double> b = number_as_f64(c.b);
        if (a && b) {
            EXPECT_EQ(compare_schema_numbers(c.a, *a, c.b, *b), c.expected) << pair << ", with floats";
        }
    }
}

// resolve_schema_pointer reads a "#/..." fragment inside the one document. "~1" decodes to "/",
// while "~01" becomes the literal key "a~1" rather than a slash.
TEST(SchemaPointer, Segments) {
    YamlValue root = test::json(R"({"a/b": 1, "a~1": 2, "": 3, "s": [10, 11], "s2": {"0": 4}})");
    auto at = [&](const char* ref) -> std::string {
        const YamlValue* v = resolve_schema_pointer(root, ref);
        if (!v) return "none";
        return v->is(ValueKind::Int) ? std::to_string(v->as_int()) : "other";
    };
    EXPECT_EQ(at("#"), "other");
    EXPECT_EQ(at("#/a~1b"), "1");
    EXPECT_EQ(at("#/a~01"), "2");
    // The empty segment after "#/" names the key "", which holds 3.
    EXPECT_EQ(at("#/"), "3");
    EXPECT_EQ(at("#/s/1"), "11");
    // Array indices accept a leading "+" and leading zeros. A minus sign, an empty segment or an
    // index past the end resolves to nothing.
    EXPECT_EQ(at("#/s/+0"), "10");
    EXPECT_EQ(at("#/s/01"), "11");
    EXPECT_EQ(at("#/s/2"), "none");
    EXPECT_EQ(at("#/s/-1"), "none");
    EXPECT_EQ(at("#/s/"), "none");
    // On a mapping the segment "0" is a key, not an index.
    EXPECT_EQ(at("#/s2/0"), "4");
    EXPECT_EQ(at("#/s/0/x"), "none");
    // "%2F" is not decoded to "/", so the key "a/b" is not reached.
    EXPECT_EQ(at("#/a%2Fb"), "none");
    // A fragment without the slash, or with text before "#", resolves to nothing.
    EXPECT_EQ(at("#a"), "none");
    EXPECT_EQ(at("x#/s"), "none");
}

// find_schema_reference looks for a "yaml-language-server: $schema=" comment only among the
// leading lines. Blank lines and other comments may come before it. In these cases a content line,
// "---" or a "%" directive ahead of it ends the search. Spaces around the key, the "=" and the
// value are trimmed.
TEST(SchemaReference, LeadingComments) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    // In these cases an earlier comment that has the key in other letter case, an empty value or
    // no "$" still leaves the later line to give the result. A "\r" before the line break is
    // dropped, and a leading byte-order mark gives no result.
    const std::vector<Case> cases = {
        {"#yaml-language-server:$schema=s.json", "s.json"},
        {"   #   yaml-language-server:   $schema=  s.json  ", "s.json"},
        {"# a\n# b\n\n# yaml-language-server: $schema=s.json\nx: 1", "s.json"},
        {"x: 1\n# yaml-language-server: $schema=s.json", std::nullopt},
        {"# YAML-Language-Server: $schema=a.json\n# yaml-language-server: $schema=b.json", "b.json"},
        {"# yaml-language-server: $schema=\n# yaml-language-server: $schema=b.json", "b.json"},
        {"# yaml-language-server: $schema=s.json\r\nx: 1", "s.json"},
        {"# yaml-language-server: schema=s.json\n# yaml-language-server: $schema=t.json", "t.json"},
        {"", std::nullopt},
        {"---\n# yaml-language-server: $schema=s.json", std::nullopt},
        {"%YAML 1.2\n# yaml-language-server: $schema=s.json", std::nullopt},
        {"\xEF\xBB\xBF# yaml-language-server: $schema=s.json", std::nullopt},
        // Unicode white space counts as white space (here U+3000 and NEL).
        {"\xE3\x80\x80# yaml-language-server: $schema=\xC2\x85s.json\xE3\x80\x80", "s.json"},
        {"\t\n  \n#yaml-language-server: $schema=../schemas/app json.json", "../schemas/app json.json"},
    };
    // Each failure prints the input text.
    for (const Case& c : cases) EXPECT_EQ(find_schema_reference(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace ostrel
