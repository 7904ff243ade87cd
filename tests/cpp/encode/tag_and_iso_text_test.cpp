/*
 * Tests two encode-side text helpers. validate_tag_text either accepts a tag or returns a message
 * quoting the tag and the rule it broke. normalize_iso_text rewrites an ISO 8601 date, time or
 * date-time according to three IsoTextOptions flags.
 */
#include <gtest/gtest.h>

#include "encode/iso_text.hpp"
#include "encode/tag_text.hpp"

namespace ostrel {
namespace {

// Accepted forms: the bare "!", local shorthands, "!!" forms (including one with a later "!"),
// verbatim tags and non-ASCII letters. '[' and '{' may appear inside a shorthand, unlike ',', ']'
// and '}'.
TEST(ValidateTagText, AcceptsAndRefuses) {
    for (std::string_view tag :
         {"!", "!x", "!!set", "!!x!y", "!<tag:example.com,2024:x>", "!<!e!x>", "!<a>", "!a[b{c", "!\xC3\xA9"}) {
        EXPECT_TRUE(validate_tag_text(tag).has_value()) << tag;
    }
    struct Case {
        std::string_view tag;
        std::string_view message;
    };
    const Case refused[] = {
        {"", "invalid tag : a tag must start with '!'"},
        {"x", "invalid tag x: a tag must start with '!'"},
        {"!a b", "invalid tag !a b: a tag cannot contain whitespace or control characters (found ' ')"},
        {"!a\tb", "invalid tag !a\tb: a tag cannot contain whitespace or control characters (found '\\t')"},
        {"!a\nb", "invalid tag !a\nb: a tag cannot contain whitespace or control characters (found '\\n')"},
        {"!a\x1b", "invalid tag !a\x1b: a tag cannot contain whitespace or control characters (found '\\u{1b}')"},
        {"!a\xC2\xA0",
         "invalid tag !a\xC2\xA0: a tag cannot contain whitespace or control characters (found "
         "'\\u{a0}')"},
        {"!a\xE3\x80\x80",
         "invalid tag !a\xE3\x80\x80: a tag cannot contain whitespace or control characters "
         "(found '\\u{3000}')"},
        {"!<>", "invalid tag !<>: a verbatim tag must be '!<...>' with non-empty content"},
        {"!<abc", "invalid tag !<abc: a verbatim tag must be '!<...>' with non-empty content"},
        // The scanner ends a verbatim tag at its first ">".
        {"!<a>b>", "invalid tag !<a>b>: a verbatim tag must be '!<...>' with non-empty content"},
        {"!<a>b", "invalid tag !<a>b: a verbatim tag must be '!<...>' with non-empty content"},
        {"!a,b", "invalid tag !a,b: a shorthand tag cannot contain a flow indicator (found ',')"},
        {"!a]", "invalid tag !a]: a shorthand tag cannot contain a flow indicator (found ']')"},
        {"!a}", "invalid tag !a}: a shorthand tag cannot contain a flow indicator (found '}')"},
        // A named handle would need a %TAG directive to load back.
        {"!e!tag",
         "invalid tag !e!tag: a named tag handle ('!e!') needs a %TAG directive, which is not written; use a "
         "verbatim tag ('!<...>') instead"},
        {"!a/b!c",
         "invalid tag !a/b!c: a named tag handle ('!a/b!') needs a %TAG directive, which is not written; use a "
         "verbatim tag ('!<...>') instead"},
    };
    for (const auto& c : refused) {
        auto result = validate_tag_text(c.tag);
        ASSERT_FALSE(result.has_value()) << c.tag;
        EXPECT_EQ(result.error().message, c.message);
    }
}

// Judged by the cases, the three flags in order are: drop fractional seconds, add +00:00 to a
// naive date-time, and write a zero offset as Z. A date or time with no offset is left alone even
// with all flags set.
TEST(NormalizeIsoText, OptionsAndOffsets) {
    struct Case {
        std::string_view iso;
        IsoTextOptions options;
        std::string_view text;
    };
    const IsoTextOptions none;
    const IsoTextOptions all{true, true, true};
    const IsoTextOptions naive_only{false, true, false};
    const IsoTextOptions z_only{false, false, true};
    const IsoTextOptions omit_only{true, false, false};
    // Trace of the first case: .123456 is dropped, the naive text gains +00:00, and that zero
    // offset becomes Z. With an offset that has seconds, only the fraction before the offset is
    // removed, and a fraction inside the offset stays.
    const Case cases[] = {
        {"2024-01-02T03:04:05.123456", all, "2024-01-02T03:04:05Z"},
        {"2024-01-02T03:04:05.123456", naive_only, "2024-01-02T03:04:05.123456+00:00"},
        {"2024-01-02T03:04:05.123456", none, "2024-01-02T03:04:05.123456"},
        {"2024-01-02T03:04:05+00:00", z_only, "2024-01-02T03:04:05Z"},
        {"2024-01-02T03:04:05+05:30", all, "2024-01-02T03:04:05+05:30"},
        {"2024-01-02", all, "2024-01-02"},
        {"03:04:05", all, "03:04:05"},
        {"03:04:05+00:00", z_only, "03:04:05Z"},
        // Offsets with seconds (historic zones) are kept whole, and a text
        // with one is not naive.
        {"1900-01-01T00:00:00+05:30:15", all, "1900-01-01T00:00:00+05:30:15"},
        {"1900-01-01T00:00:00.5-00:25:21", omit_only, "1900-01-01T00:00:00-00:25:21"},
        {"1900-01-01T00:00:00+05:30:15.250000", omit_only, "1900-01-01T00:00:00+05:30:15.250000"},
        {"1900-01-01T00:00:00.75+05:30:15.250000", all, "1900-01-01T00:00:00+05:30:15.250000"},
    };
    for (const auto& c : cases) EXPECT_EQ(normalize_iso_text(c.iso, c.options), c.text) << c.iso;
}

}  // namespace
}  // namespace ostrel
