// The decoder's quick looks at plain scalars (is_plain_string_yaml12,
// quick_decimal_yaml12) may only ever answer what the YAML 1.2 core resolver
// answers: every short text over an alphabet of the characters that matter,
// and the words and numbers the resolver knows, are checked against it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resolver/resolver.hpp"

namespace ostrel {
namespace {

bool resolves_to_string(std::string_view text) {
    return resolve_scalar_yaml12(text, ScalarStyle::Plain, std::nullopt).kind == ResolvedKind::String;
}

TEST(QuickString, NeverCallsANonStringAString) {
    const std::string alphabet = "0159+-._~<eExXoObBnNtTfFaiulrs: ";
    std::vector<std::string> texts = {""};
    for (int length = 1; length <= 3; ++length) {
        std::vector<std::string> longer;
        for (const std::string& t : texts)
            if (t.size() == static_cast<std::size_t>(length - 1))
                for (char c : alphabet) longer.push_back(t + c);
        texts.insert(texts.end(), longer.begin(), longer.end());
    }
    for (const char* word : {"null",  "Null",
                             "NULL",  "true",
                             "True",  "TRUE",
                             "false", "False",
                             "FALSE", "~",
                             "<<",    ".inf",
                             "-.Inf", "+.INF",
                             ".nan",  ".NaN",
                             "0x1F",  "0o17",
                             "1e5",   "-12",
                             "+3.5",  "12345678901234567890123",
                             "nope",  "tree",
                             "fals",  "nulls",
                             "word",  "<<x"}) {
        texts.push_back(word);
    }
    int strings = 0;
    for (const std::string& text : texts) {
        if (!is_plain_string_yaml12(text)) continue;
        ++strings;
        EXPECT_TRUE(resolves_to_string(text)) << '"' << text << '"';
    }
    EXPECT_GT(strings, 1000);  // the quick look does settle most words
}

TEST(QuickString, QuickDecimalsAgreeWithTheResolver) {
    for (const char* text : {"0", "7", "42", "123456789012345678", "999999999999999999"}) {
        auto quick = quick_decimal_yaml12(text);
        ASSERT_TRUE(quick.has_value()) << text;
        ResolvedScalar full = resolve_scalar_yaml12(text, ScalarStyle::Plain, std::nullopt);
        EXPECT_EQ(full.kind, ResolvedKind::Int) << text;
        EXPECT_EQ(full.integer, *quick) << text;
    }
    // Everything else is left to the resolver.
    for (const char* text : {"", "00", "0123", "-1", "+1", "1.5", "1e3", "0x1F", "0o7", "12a", "1234567890123456789",
                             "9223372036854775808"}) {
        EXPECT_FALSE(quick_decimal_yaml12(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace ostrel
