/*
 * Exercises write_json, which writes a YamlValue tree into a ByteBuffer and returns an
 * expected-style result. In JsonOptions the first field is the indent width, where zero means
 * compact, and the second turns on key sorting. The tests cover layout, scalar forms, string
 * escapes, how keys become text, stable key sorting, the refusal of collection keys and very deep
 * nesting.
 */
#include <gtest/gtest.h>

#include <limits>

#include "encode/json_writer.hpp"
#include "values.hpp"

namespace ostrel {
namespace {

using namespace ostrel::test;

// Returns whatever was written even on failure. It records a non-fatal failure with the error
// text, so the remaining checks in a test still run. error() is read only when no value came back.
std::string json(const YamlValue& v, JsonOptions options = {}) {
    ByteBuffer out;
    auto written = write_json(out, v, options);
    EXPECT_TRUE(written.has_value()) << (written ? "" : written.error().message);
    return out.str();
}

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(JsonWriter, CompactSortedAndIndented) {
    const YamlValue v = Map({{S("b"), I(1)}, {S("a"), Seq({B(true), N()})}});
    EXPECT_EQ(json(v), R"({"b":1,"a":[true,null]})");
    EXPECT_EQ(json(v, {0, true}), R"({"a":[true,null],"b":1})");
    // With indent 2 each level adds two spaces. Items go one per line, and a colon is followed by
    // a space only in indented output.
    EXPECT_EQ(json(v, {2, false}), "{\n  \"b\": 1,\n  \"a\": [\n    true,\n    null\n  ]\n}");
    EXPECT_EQ(json(v, {4, true}), "{\n    \"a\": [\n        true,\n        null\n    ],\n    \"b\": 1\n}");
    for (std::uint32_t indent : {0u, 2u}) {
        // Empty collections stay as [] and {} on one line at any indent, even inside an indented
        // parent.
        EXPECT_EQ(json(Seq({}), {indent, false}), "[]");
        EXPECT_EQ(json(Map({}), {indent, true}), "{}");
        EXPECT_EQ(json(Seq({Map({}), Seq({})}), {indent, false}), indent ? "[\n  {},\n  []\n]" : "[{},[]]");
    }
}

// Floats always keep a '.0' or an exponent, as in "1.0e+20" and "-0.0". Infinities and NaN become
// null. A date and a timestamp become quoted strings, the last timestamp field 60 showing as
// "+01:00". Tags are dropped, even nested ones.
TEST(JsonWriter, Scalars) {
    struct Case {
        YamlValue value;
        const char* text;
    };
    const Case cases[] = {
        {N(), "null"},
        {B(false), "false"},
        {I(-42), "-42"},
        {Big("-123456789012345678901234"), "-123456789012345678901234"},
        {F(1.5), "1.5"},
        {F(1e20), "1.0e+20"},
        {F(-0.0), "-0.0"},
        {F(kInf), "null"},
        {F(-kInf), "null"},
        {F(std::numeric_limits<double>::quiet_NaN()), "null"},
        {Date(2001, 2, 3), "\"2001-02-03\""},
        {YamlValue::timestamp(YamlDateTime{2001, 2, 3, 4, 5, 6, 0, 60}), "\"2001-02-03T04:05:06+01:00\""},
        {Tag("!t", S("v")), "\"v\""},
        {Tag("!t", Tag("!u", Seq({I(1)}))), "[1]"},
    };
    for (const auto& c : cases) EXPECT_EQ(json(c.value), c.text) << c.text;
}

TEST(JsonWriter, StringEscapes) {
    struct Case {
        std::string_view text;
        const char* json;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"q\"b\\s/", R"("q\"b\\s/")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
        {std::string_view("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f", "\"\x7f\""},
        {"a\xE2\x80\xA8"
         "b\xE2\x80\xA9",
         R"("a\u2028b\u2029")"},
        {"\xE2\x80\xA7\xE2\x82\xAC\xC3\xA9", "\"\xE2\x80\xA7\xE2\x82\xAC\xC3\xA9\""},
        {"\xC2\x85", "\"\xC2\x85\""},
    };
    for (const auto& c : cases) EXPECT_EQ(json(S(c.text)), c.json) << c.json;
}

// Scalar keys are written as quoted text. Null and infinity both become "null", so the output
// holds that key twice. A tagged key uses its innermost value.
TEST(JsonWriter, KeysBecomeText) {
    const YamlValue v = Map({{I(1), S("x")},
                             {N(), S("y")},
                             {F(1.5), S("z")},
                             {F(kInf), I(1)},
                             {B(true), I(2)},
                             {Big("99999999999999999999"), I(3)},
                             {Date(2001, 2, 3), I(4)},
                             {Tag("!t", Tag("!u", S("k"))), I(5)}});
    EXPECT_EQ(json(v), R"({"1":"x","null":"y","1.5":"z","null":1,"true":2,"99999999999999999999":3,)"
                       R"("2001-02-03":4,"k":5})");
}

TEST(JsonWriter, SortsKeyTextsStably) {
    // Bytes, shorter prefix first, duplicates in source order; numbers sort
    // by their text.
    const YamlValue v = Map({{S("b"), I(1)},
                             {S("ab"), I(2)},
                             {S("a"), I(3)},
                             {S("B"), I(4)},
                             {S("a"), I(5)},
                             {I(10), I(6)},
                             {I(9), I(7)},
                             {S("\xC3\xA9"), I(8)}});
    // Trace: "10" comes before "9" because '1' < '9'. "B" is 0x42, so it precedes "a" at 0x61. The
    // two "a" keys keep the values 3 then 5. The é key starts with byte 0xC3 and sorts last.
    EXPECT_EQ(json(v, {0, true}), R"({"10":6,"9":7,"B":4,"a":3,"a":5,"ab":2,"b":1,"é":8})");
    EXPECT_EQ(json(Map({{S("b"), I(1)}}), {0, true}), R"({"b":1})");
}

// A sequence or mapping used as a key makes the whole write fail with one message, whether it is
// behind a tag or nested inside a value. Both sorted and unsorted modes are checked.
TEST(JsonWriter, CollectionKeysFail) {
    const YamlValue cases[] = {
        Map({{Seq({I(1), I(2)}), I(3)}}),
        Map({{S("a"), I(1)}, {Map({}), I(2)}}),
        Map({{Tag("!t", Seq({})), I(1)}}),
        Seq({I(1), Map({{S("a"), Map({{Seq({}), I(1)}})}})}),
    };
    for (bool sorted : {false, true}) {
        for (const auto& v : cases) {
            ByteBuffer buffer;
            auto written = write_json(buffer, v, {2, sorted});
            std::string out = buffer.str();
            ASSERT_FALSE(written.has_value());
            EXPECT_EQ(written.error().message, "a collection cannot be a JSON object key");
            // The failing mapping's "{" was never written.
            EXPECT_EQ(out.find('{') == std::string::npos || v.is(ValueKind::Sequence), true) << out;
        }
    }
}

// Builds 200000 nested single-key mappings, moving each level into the next, and expects the
// writer to handle that depth.
TEST(JsonWriter, DeepNesting) {
    YamlValue deep = I(1);
    for (int i = 0; i < 200000; ++i) {
        std::vector<MappingPair> pairs;
        pairs.push_back(MappingPair{S("k"), std::move(deep)});
        deep = YamlValue::mapping(std::move(pairs));
    }
    std::string out = json(deep, {0, true});
    // Each level writes {"k": (five bytes) and a closing } (one byte), making six per level, and
    // the innermost 1 adds the final byte.
    EXPECT_EQ(out.size(), 200000u * 6 + 1);
}

}  // namespace
}  // namespace ostrel
