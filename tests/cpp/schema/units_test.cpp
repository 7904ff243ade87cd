// The small pieces: number text and exact multiples, count limits, pointer
// segments, and the in-file schema reference.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "schema/schema_numbers.hpp"
#include "schema/schema_pointer.hpp"
#include "schema/schema_reference.hpp"
#include "test_trees.hpp"

namespace ostrel {
namespace {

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

TEST(SchemaNumbers, MultiplesWithinTolerance) {
    EXPECT_TRUE(is_multiple_within_tolerance(0.3, 0.1));
    EXPECT_TRUE(is_multiple_within_tolerance(-0.3, 0.1));
    EXPECT_FALSE(is_multiple_within_tolerance(0.35, 0.1));
    EXPECT_TRUE(is_multiple_within_tolerance(1e308, 1e307));
    // The quotient overflows: no multiple, and the bound must not overflow
    // to infinity with it.
    EXPECT_FALSE(is_multiple_within_tolerance(1e308, 0.123456789));
    EXPECT_FALSE(is_multiple_within_tolerance(INFINITY, 3));
    EXPECT_FALSE(is_multiple_within_tolerance(std::nan(""), 3));
}

TEST(SchemaNumbers, CountLimitsSaturate) {
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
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

TEST(SchemaNumbers, ExactIntegers) {
    auto i128 = [](const char* text) { return number_as_i128(YamlValue::big_int(Text::own(text))); };
    // The signed 128-bit range, and nothing beyond it.
    EXPECT_TRUE(i128("170141183460469231731687303715884105727"));
    EXPECT_FALSE(i128("170141183460469231731687303715884105728"));
    EXPECT_TRUE(i128("-170141183460469231731687303715884105728"));
    EXPECT_FALSE(i128("-170141183460469231731687303715884105729"));
    EXPECT_FALSE(i128("1701411834604692317316873037158841057270"));
    EXPECT_TRUE(i128("+1_000"));
    EXPECT_FALSE(i128("-"));
    EXPECT_FALSE(i128("0x10"));
    EXPECT_FALSE(number_as_i128(YamlValue::floating(2.0)));

    auto multiple = [&](const char* value, const char* divisor) {
        return is_exact_multiple(*i128(value), *i128(divisor));
    };
    // 2^127 - 1 is prime.
    EXPECT_FALSE(multiple("170141183460469231731687303715884105727", "3"));
    EXPECT_TRUE(multiple("170141183460469231731687303715884105727", "170141183460469231731687303715884105727"));
    EXPECT_TRUE(multiple("-170141183460469231731687303715884105728", "18446744073709551616"));
    EXPECT_FALSE(multiple("-170141183460469231731687303715884105728", "3"));
    EXPECT_TRUE(multiple("0", "5"));
    EXPECT_TRUE(is_exact_multiple(*number_as_i128(YamlValue::integer(std::numeric_limits<std::int64_t>::min())),
                                  *i128("4294967296")));
}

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
    EXPECT_EQ(at("#/"), "3");
    EXPECT_EQ(at("#/s/1"), "11");
    EXPECT_EQ(at("#/s/+0"), "10");
    EXPECT_EQ(at("#/s/01"), "11");
    EXPECT_EQ(at("#/s/2"), "none");
    EXPECT_EQ(at("#/s/-1"), "none");
    EXPECT_EQ(at("#/s/"), "none");
    EXPECT_EQ(at("#/s2/0"), "4");
    EXPECT_EQ(at("#/s/0/x"), "none");
    EXPECT_EQ(at("#/a%2Fb"), "none");
    EXPECT_EQ(at("#a"), "none");
    EXPECT_EQ(at("x#/s"), "none");
}

TEST(SchemaReference, LeadingComments) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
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
    for (const Case& c : cases) EXPECT_EQ(find_schema_reference(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace ostrel
