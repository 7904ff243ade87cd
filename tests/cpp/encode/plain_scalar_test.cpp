#include <gtest/gtest.h>

#include <random>
#include <string>

#include "encode/plain_scalar.hpp"
#include "resolver/resolver.hpp"
#include "resolver/timestamp.hpp"

namespace ostrel {
namespace {

// 'Q' = quoted, 'P' = plain, for Yaml12Core, Yaml11 and PyYamlCompat.
struct QuoteCase {
    std::string_view text;
    const char* expected;
};

const QuoteCase kQuoteCases[] = {
    {"", "QQQ"},
    {"plain", "PPP"},
    {"foo-bar", "PPP"},
    {"it's", "PPP"},
    {"\xC3\xA9t\xC3\xA9", "PPP"},
    // null, bool, merge and marker words, in every mode
    {"yes", "QQQ"},
    {"No", "QQQ"},
    {"OFF", "QQQ"},
    {"null", "QQQ"},
    {"~", "QQQ"},
    {"<<", "QQQ"},
    {"True", "QQQ"},
    {"FALSE", "QQQ"},
    {"...", "QQQ"},
    {".inf", "QQQ"},
    {"-.INF", "QQQ"},
    {"+.Inf", "QQQ"},
    {".NaN", "QQQ"},
    {"tRUE", "PPP"},
    {"+.nan", "PPP"},
    {"inf", "PPP"},
    // one-letter booleans exist only in plain YAML 1.1
    {"y", "PQP"},
    {"N", "PQP"},
    // PyYAML's "value" tag, and based integers whose digits are all "_"
    {"=", "PPQ"},
    {"0x_", "PPQ"},
    {"+0b__", "PPQ"},
    {"0x_1", "QQQ"},
    {"0b", "PPP"},
    // numbers
    {"123", "QQQ"},
    {"1.5", "QQQ"},
    {"0x1F", "QQQ"},
    {"+1", "QQQ"},
    {".5", "QQQ"},
    {"1e5", "QQQ"},
    {"0o17", "QQQ"},
    {"0b101", "QQQ"},
    {"0123", "QQQ"},
    {"1_000", "QQQ"},
    {"1_0.5", "QQQ"},
    {"99999999999999999999", "QQQ"},
    {"08", "PPP"},
    {"0x", "PPP"},
    {"1.2.3", "PPP"},
    {"_1", "PQP"},
    // base 60: plain for YAML 1.2 readers, numbers to YAML 1.1 readers
    {"12:30", "PQQ"},
    {"190:20:30.15", "PQQ"},
    {"1:60", "PPP"},
    // timestamps (YAML 1.1 readers only), including look-alikes the parser
    // accepts: lower-case "t" and "z", a "." with no digits
    {"2001-12-14", "PQQ"},
    {"2001-12-14 21:59:43.10 -5", "PQQ"},
    {"2001-12-14t21:59:43z", "PQQ"},
    {"2001-12-14T21:59:43.", "PQQ"},
    {"2001-13-45", "PQQ"},
    {"2001-1-2T3:04:05", "PQQ"},
    {"2001-12-1", "PPP"},
    {"2001-12-14T21:59", "PPP"},
    // indicators and blanks
    {"a: b", "QQQ"},
    {"a #b", "QQQ"},
    {"a:", "QQQ"},
    {"-a", "QQQ"},
    {"-1", "QQQ"},
    {" a", "QQQ"},
    {"a ", "QQQ"},
    {"a\t", "QQQ"},
    {"a\tb", "QQQ"},
    {"a:b", "PPP"},
    {"a#b", "PPP"},
    {"... x", "QQQ"},
    {"...x", "PPP"},
    {"@x", "QQQ"},
    {"`x", "QQQ"},
    {"%x", "QQQ"},
    {"!x", "QQQ"},
    {"&x", "QQQ"},
    {"*x", "QQQ"},
    {"|x", "QQQ"},
    {">x", "QQQ"},
    {"?x", "QQQ"},
    {"[x", "QQQ"},
    {"{x", "QQQ"},
    {",x", "QQQ"},
    {"'x", "QQQ"},
    {"\"x", "QQQ"},
    {"#x", "QQQ"},
    {"x?", "PPP"},
    // unprintable and special characters
    {"a\nb", "QQQ"},
    {"\xEF\xBB\xBFx", "QQQ"},
    {"x\xC2\x80y", "QQQ"},
    {"x\x7fy", "QQQ"},
    {"x\xEF\xBF\xBE", "QQQ"},
    {"x\xC2\x85y", "PPQ"},
    {"x\xE2\x80\xA8y", "PPQ"},
};

TEST(PlainScalarNeedsQuotes, TableAcrossModes) {
    const ResolverMode modes[] = {ResolverMode::Yaml12Core, ResolverMode::Yaml11, ResolverMode::PyYamlCompat};
    for (const auto& c : kQuoteCases) {
        for (int m = 0; m < 3; ++m) {
            bool expected = c.expected[m] == 'Q';
            EXPECT_EQ(plain_scalar_needs_quotes(modes[m], c.text), expected) << "'" << c.text << "' in mode " << m;
        }
    }
}

// Whatever is left plain reads back as a string: random short texts built
// from the bytes of numbers and timestamps, and a few others.
TEST(PlainScalarNeedsQuotes, PlainNumberLookalikesReadBackAsStrings) {
    const std::string_view alphabet = "0123456789+-._:eExXoObBiInNfFaAtTzZ 1234567890gG/,%";
    std::mt19937 rng(7);
    auto is_number = [](const ResolvedScalar& r) {
        return r.kind == ResolvedKind::Int || r.kind == ResolvedKind::BigInt || r.kind == ResolvedKind::Float;
    };
    for (int round = 0; round < 200000; ++round) {
        std::string text;
        for (std::size_t n = 1 + rng() % 10; n > 0; --n) text.push_back(alphabet[rng() % alphabet.size()]);
        if (!plain_scalar_needs_quotes(ResolverMode::Yaml12Core, text)) {
            EXPECT_FALSE(is_number(resolve_scalar_yaml12(text, ScalarStyle::Plain, std::nullopt))) << text;
        }
        if (!plain_scalar_needs_quotes(ResolverMode::Yaml11, text)) {
            EXPECT_FALSE(is_number(resolve_scalar_yaml11(text, ScalarStyle::Plain, std::nullopt, false))) << text;
            EXPECT_FALSE(parse_timestamp(text)) << text;
        }
        if (!plain_scalar_needs_quotes(ResolverMode::PyYamlCompat, text)) {
            EXPECT_FALSE(is_number(resolve_scalar_yaml11(text, ScalarStyle::Plain, std::nullopt, true))) << text;
            EXPECT_FALSE(parse_timestamp(text)) << text;
        }
    }
}

TEST(LooksLikeYaml11Timestamp, CoversEveryParsedTimestamp) {
    // Whatever the timestamp parser accepts must look like a timestamp, or
    // such a string could be written plain and load back as a date.
    const char* dates[] = {"2001-12-14", "2001-1-4", "2001-12-14"};
    const char* separators[] = {"T", "t", " ", "\t ", "  "};
    const char* times[] = {"1:02:03", "21:59:43"};
    const char* fractions[] = {"", ".", ".1", ".1234567"};
    const char* zones[] = {"", "Z", "z", " Z", "+5", "-05:30", " -5", "+23:59", "Z ", "+01 "};
    int checked = 0;
    for (const char* d : dates) {
        for (const char* s : separators) {
            for (const char* t : times) {
                for (const char* f : fractions) {
                    for (const char* z : zones) {
                        std::string text = std::string(d) + s + t + f + z;
                        if (!parse_timestamp(text)) continue;
                        ++checked;
                        EXPECT_TRUE(looks_like_yaml11_timestamp(text)) << text;
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 200);
    EXPECT_TRUE(looks_like_yaml11_timestamp("2001-12-14"));
    for (const char* text : {"2001-12-1", "2001-12-14x", "200-12-14", "2001-12-14T21:59", "2001-12-14T21:59:43x",
                             "2001-12-14T21:59:43+", "2001-12-14T21:59:43+05:3", "2001-12-14T21:59:43Zx"}) {
        EXPECT_FALSE(looks_like_yaml11_timestamp(text)) << text;
    }
}

}  // namespace
}  // namespace ostrel
