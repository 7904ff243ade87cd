// Input handling: the disallowed-character check, the byte-order mark,
// tabs in flow context, and comment records.
#include <gtest/gtest.h>

#include "golden_case.hpp"

namespace ostrel {
namespace {

using testing::golden_case_name;
using testing::GoldenCase;
using testing::GoldenEvents;

const GoldenCase kInputCheck[] = {
    {"tab_in_plain_scalar_is_content", "a\tb", "+STR P[a\\tb] -STR"},
    {"bell",
     "a\x07"
     "b",
     "ERROR disallowed control character U+0007 @0:1:1"},
    {"column_counts_characters", "\xC3\xA9\xC3\xA9\x01", "ERROR disallowed control character U+0001 @0:2:4"},
    {"crlf_counts_one_line", "a\r\nb\r\rc\x7F", "ERROR disallowed control character U+007F @3:1:7"},
    {"nul", std::string_view("a: \0", 4), "ERROR disallowed control character U+0000 @0:3:3"},
    {"nel_is_allowed",
     "a\xC2\x85"
     "b",
     "+STR P[a\xC2\x85"
     "b] -STR"},
    {"c1_control", "a\xC2\x86", "ERROR disallowed control character U+0086 @0:1:1"},
    {"fffe", "x\n\xEF\xBF\xBE", "ERROR disallowed control character U+FFFE @1:0:2"},
    {"ffff", "x\xEF\xBF\xBF", "ERROR disallowed control character U+FFFF @0:1:1"},
    {"other_ef_characters_pass", "\xEF\xBC\xA1", "+STR P[\xEF\xBC\xA1] -STR"},
    // The whole text is checked before the first token: a bad byte at the
    // end wins over a syntax error on the first line.
    {"check_precedes_syntax", "]\n# fine\n\x1B", "ERROR disallowed control character U+001B @2:0:9"},
    {"bom_offsets", "\xEF\xBB\xBF\x01", "ERROR disallowed control character U+0001 @0:0:3"},
    {"later_bom_is_not_refused", "a\xEF\xBB\xBF", "+STR P[a\xEF\xBB\xBF] -STR"},
    {"long_text_check", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\x0E", "ERROR disallowed control character U+000E @0:32:32"},
};

const GoldenCase kTabsInFlow[] = {
    {"tab_opening_content_line", "[\n\ta]", "ERROR a tab cannot be used for indentation @1:0:2"},
    {"tab_before_closing_bracket", "[\n\t]", "+STR +SEQ[] -SEQ -STR"},
    {"tab_before_comma", "[a\n\t, b]", "+STR +SEQ[] P[a] , P[b] -SEQ -STR"},
    {"tab_after_spaces", "[\n  \ta]", "+STR +SEQ[] P[a] -SEQ -STR"},
};

INSTANTIATE_TEST_SUITE_P(InputCheck, GoldenEvents, ::testing::ValuesIn(kInputCheck), golden_case_name);
INSTANTIATE_TEST_SUITE_P(TabsInFlow, GoldenEvents, ::testing::ValuesIn(kTabsInFlow), golden_case_name);

TEST(ByteOrderMark, IsSkippedAndReported) {
    Scanner with = new_scanner(
        "\xEF\xBB\xBF"
        "a: 1");
    EXPECT_TRUE(with.leading_bom());
    auto events = scan_events(with);
    ASSERT_TRUE(events);
    EXPECT_EQ(testing::render_positioned(*events),
              "+STR@0:0:3 +MAP@0:0:3 KEY@0:0:3 P[a]@0:0:3-4 VAL@0:1:4 P[1]@0:3:6-7 END@0:4:7 -STR@0:4:7");

    EXPECT_FALSE(new_scanner("a").leading_bom());
    EXPECT_FALSE(new_scanner("\xEF\xBB").leading_bom());
}

// The check reads blocks of bytes: a character is refused or passed the same
// wherever it falls against them, and the first refused one is reported.
TEST(InputCheck, CharactersAtEveryOffsetOfALongText) {
    struct Case {
        std::string_view bytes;
        const char* refused;  // the code point in the message, or null
    };
    const Case cases[] = {{"\xC2\x86", "U+0086"},     {"\xC2\x80", "U+0080"},    {"\xC2\x9F", "U+009F"},
                          {"\xC2\x85", nullptr},      {"\xC2\xA0", nullptr},     {"\xEF\xBF\xBE", "U+FFFE"},
                          {"\xEF\xBF\xBF", "U+FFFF"}, {"\xEF\xBF\xBD", nullptr}, {"\xEF\xBC\xA1", nullptr},
                          {"\x7F", "U+007F"},         {"\x1F", "U+001F"},        {"\t", nullptr}};
    for (const Case& c : cases) {
        for (std::size_t at = 0; at < 100; ++at) {
            for (std::size_t after : {std::size_t{0}, std::size_t{1}, std::size_t{40}}) {
                std::string text = std::string(at, 'a') + std::string(c.bytes) + std::string(after, 'b');
                // A second refused character later must not be the one reported.
                if (after == 40) text[at + c.bytes.size() + 20] = '\x01';
                Scanner scanner = new_scanner(text);
                auto events = scan_events(scanner);
                std::string expected;
                if (c.refused) {
                    expected = std::string("ERROR disallowed control character ") + c.refused +
                               " @0:" + std::to_string(at) + ":" + std::to_string(at);
                } else if (after == 40) {
                    const std::size_t bad = at + c.bytes.size() + 20;
                    expected = "ERROR disallowed control character U+0001 @0:" + std::to_string(at + 21) + ":" +
                               std::to_string(bad);
                }
                if (expected.empty()) {
                    EXPECT_TRUE(events) << "at " << at;
                } else {
                    ASSERT_FALSE(events) << "at " << at;
                    EXPECT_EQ(testing::render_error(events.error()), expected) << "at " << at;
                }
            }
        }
    }
}

std::string render_comments(std::vector<ScanComment> comments) {
    std::string out;
    for (const ScanComment& c : comments) {
        out += "[" + c.text + "]@" + std::to_string(c.span.line) + ":" + std::to_string(c.span.column) + ":" +
               std::to_string(c.span.offset) + " ";
    }
    return out;
}

// Scans with comments kept; returns the rendered comment records.
std::string comments_of(std::string_view text) {
    Scanner scanner = new_scanner(text, 0, true);
    auto events = scan_events(scanner);
    if (!events) return testing::render_error(events.error());
    return render_comments(scanner.take_comments());
}

TEST(Comments, TextAndPosition) {
    EXPECT_EQ(comments_of("x: 1 #c"), "[c]@0:5:5 ");
    // Everything after the "#" is kept, trailing white space removed.
    EXPECT_EQ(comments_of("x: 1 #  c  "), "[  c]@0:5:5 ");
    EXPECT_EQ(comments_of("#"), "[]@0:0:0 ");
    EXPECT_EQ(comments_of("# "), "[]@0:0:0 ");
    EXPECT_EQ(comments_of("# a\t\r\n#b \xC2\xA0\xE3\x80\x80\n"), "[ a]@0:0:0 [b]@1:0:6 ");
    EXPECT_EQ(comments_of("#cloud-config\n#!/bin/sh\n#\tx\n##y\n#- item\n"),
              "[cloud-config]@0:0:0 [!/bin/sh]@1:0:14 [\tx]@2:0:24 [#y]@3:0:28 [- item]@4:0:32 ");
    EXPECT_EQ(comments_of("x: 1#c"), "");
    EXPECT_EQ(comments_of("\xEF\xBB\xBF#c"), "[c]@0:0:3 ");
    // Comments after "...", after a flow collection, inside one, and after
    // a tab at the start of a flow line.
    EXPECT_EQ(comments_of("a\n... #e\n[b] #f\n[\n #g\n\t# h\n]"), "[e]@1:4:6 [f]@2:4:13 [g]@4:1:19 [ h]@5:1:23 ");
    // Not recorded: the rest of a directive line and a block header comment.
    EXPECT_EQ(comments_of("%YAML 1.2 # d\n--- |  # h\n  x\n# after"), "[ after]@3:0:29 ");
}

TEST(Comments, OffByDefaultAndScanningIsTheSame) {
    const std::string text = "# head\na: 1 # inline\n# foot\n";
    Scanner plain = new_scanner(text);
    EXPECT_FALSE(plain.keep_comments());
    auto without = scan_events(plain);
    ASSERT_TRUE(without);
    EXPECT_TRUE(plain.take_comments().empty());

    Scanner keeping = new_scanner(text, 0, true);
    auto with = scan_events(keeping);
    ASSERT_TRUE(with);
    EXPECT_EQ(testing::render_positioned(*with), testing::render_positioned(*without));
    EXPECT_EQ(render_comments(keeping.take_comments()), "[ head]@0:0:0 [ inline]@1:5:12 [ foot]@2:0:21 ");
    EXPECT_TRUE(keeping.take_comments().empty());
}

}  // namespace
}  // namespace ostrel
