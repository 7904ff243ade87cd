// The event list as a whole: stream framing, positions and end offsets,
// borrowed versus owned scalar texts, and the all-or-nothing result.
#include <gtest/gtest.h>

#include <string>

#include "golden_case.hpp"

namespace ostrel {
namespace {

using testing::GoldenCase;
using testing::GoldenEvents;

// Every event with its line:column:offset, scalars with their end offset.
const GoldenCase kPositioned[] = {
    {"empty_text", "", "+STR@0:0:0 -STR@0:0:0", true},
    {"bom_only", "\xEF\xBB\xBF", "+STR@0:0:3 -STR@0:0:3", true},
    {"bom_then_scalar",
     "\xEF\xBB\xBF"
     "a",
     "+STR@0:0:3 P[a]@0:0:3-4 -STR@0:1:4", true},
    {"simple_pair", "a: 1", "+STR@0:0:0 +MAP@0:0:0 KEY@0:0:0 P[a]@0:0:0-1 VAL@0:1:1 P[1]@0:3:3-4 END@0:4:4 -STR@0:4:4",
     true},
    // A key begun by an anchor: MappingStart and Key are inserted in front
    // of the anchor with its line and column but the offset of the ":".
    {"anchored_key_mixed_position", "&x a: 1",
     "+STR@0:0:0 +MAP@0:0:4 KEY@0:0:4 &x@0:0:0 P[a]@0:3:3-4 VAL@0:4:4 P[1]@0:6:6-7 END@0:7:7 -STR@0:7:7", true},
    {"flow_key_mixed_position", "x:\n  [a]: b",
     "+STR@0:0:0 +MAP@0:0:0 KEY@0:0:0 P[x]@0:0:0-1 VAL@0:1:1 +MAP@1:2:8 KEY@1:2:8 +SEQ[]@1:2:5 P[a]@1:3:6-7 "
     "-SEQ@1:4:7 VAL@1:5:8 P[b]@1:7:10-11 END@1:8:11 END@1:8:11 -STR@1:8:11",
     true},
    {"flow_sequence", "[a, b]", "+STR@0:0:0 +SEQ[]@0:0:0 P[a]@0:1:1-2 ,@0:2:2 P[b]@0:4:4-5 -SEQ@0:5:5 -STR@0:6:6",
     true},
    {"block_sequence", "- a\n- b",
     "+STR@0:0:0 +SEQ@0:0:0 -@0:0:0 P[a]@0:2:2-3 -@1:0:4 P[b]@1:2:6-7 END@1:3:7 -STR@1:3:7", true},
    {"crlf_counts_once", "x: 1\r\ny: 2",
     "+STR@0:0:0 +MAP@0:0:0 KEY@0:0:0 P[x]@0:0:0-1 VAL@0:1:1 P[1]@0:3:3-4 KEY@1:0:6 P[y]@1:0:6-7 VAL@1:1:7 "
     "P[2]@1:3:9-10 END@1:4:10 -STR@1:4:10",
     true},
    {"lone_cr_is_a_break", "- x\r- y",
     "+STR@0:0:0 +SEQ@0:0:0 -@0:0:0 P[x]@0:2:2-3 -@1:0:4 P[y]@1:2:6-7 END@1:3:7 -STR@1:3:7", true},
    // Scalar texts get LF for every kind of break.
    {"breaks_inside_scalars", "k: |\r\n  a\r\n\r\n  b\r\nn: \"x\r\n  y\"\r\np: a\r\r  b",
     "+STR@0:0:0 +MAP@0:0:0 KEY@0:0:0 P[k]@0:0:0-1 VAL@0:1:1 L[a\\n\\nb\\n]@0:3:3-18 KEY@4:0:18 P[n]@4:0:18-19 "
     "VAL@4:1:19 D[x y]@4:3:21-29 KEY@6:0:31 P[p]@6:0:31-32 VAL@6:1:32 P[a\\nb]@6:3:34-40 END@8:3:40 -STR@8:3:40",
     true},
    {"columns_count_characters", "\xC3\xA9: \xE2\x82\xAC x",
     "+STR@0:0:0 +MAP@0:0:0 KEY@0:0:0 P[\xC3\xA9]@0:0:0-2 VAL@0:1:2 P[\xE2\x82\xAC x]@0:3:4-9 END@0:6:9 -STR@0:6:9",
     true},
    // End offsets: plain stops at the last non-blank, quoted past the
    // closing quote, block scalars where scanning stopped.
    {"plain_end_excludes_trailing_blanks", "a \t # c\n", "+STR@0:0:0 P[a]@0:0:0-1 -STR@1:0:8", true},
    {"plain_end_of_folded_scalar", "a b  \n  c  \n", "+STR@0:0:0 P[a b c]@0:0:0-9 -STR@2:0:12", true},
    {"quoted_end_past_quote", "k: 'a'  \n",
     "+STR@0:0:0 +MAP@0:0:0 KEY@0:0:0 P[k]@0:0:0-1 VAL@0:1:1 S[a]@0:3:3-6 END@1:0:9 -STR@1:0:9", true},
    {"quoted_key_end", "\"k\" : v",
     "+STR@0:0:0 +MAP@0:0:0 KEY@0:0:0 D[k]@0:0:0-3 VAL@0:4:4 P[v]@0:6:6-7 END@0:7:7 -STR@0:7:7", true},
    {"block_end_at_next_line", "k: |\n  a\n\n  \nn: 1",
     "+STR@0:0:0 +MAP@0:0:0 KEY@0:0:0 P[k]@0:0:0-1 VAL@0:1:1 L[a\\n]@0:3:3-13 KEY@4:0:13 P[n]@4:0:13-14 "
     "VAL@4:1:14 P[1]@4:3:16-17 END@4:4:17 -STR@4:4:17",
     true},
    {"block_end_after_consumed_spaces", "k:\n  - |\n    a\n  - b",
     "+STR@0:0:0 +MAP@0:0:0 KEY@0:0:0 P[k]@0:0:0-1 VAL@0:1:1 +SEQ@1:2:5 -@1:2:5 L[a\\n]@1:4:7-17 -@3:2:17 "
     "P[b]@3:4:19-20 END@3:5:20 END@3:5:20 -STR@3:5:20",
     true},
    {"block_end_at_end_of_text", ">\n a\n", "+STR@0:0:0 F[a\\n]@0:0:0-5 -STR@2:0:5", true},
    {"document_markers", "%YAML 1.2\n---\na\n...\n",
     "+STR@0:0:0 %YAML 1.2@0:0:0 +DOC@1:0:10 P[a]@2:0:14-15 -DOC@3:0:16 -STR@4:0:20", true},
    // One-line plain keys and values next to the shapes that continue a
    // value, close levels or settle a pending key on the next line.
    {"plain_values_close_levels", "a:\n  b: x\n  c: y\nd: z",
     "+STR@0:0:0 +MAP@0:0:0 KEY@0:0:0 P[a]@0:0:0-1 VAL@0:1:1 +MAP@1:2:5 KEY@1:2:5 P[b]@1:2:5-6 VAL@1:3:6 P[x]@1:5:8-9 "
     "KEY@2:2:12 P[c]@2:2:12-13 VAL@2:3:13 P[y]@2:5:15-16 END@3:0:17 KEY@3:0:17 P[d]@3:0:17-18 VAL@3:1:18 "
     "P[z]@3:3:20-21 END@3:4:21 -STR@3:4:21",
     true},
    {"plain_value_then_deeper_line_folds", "k: a\n   b\nm: c",
     "+STR@0:0:0 +MAP@0:0:0 KEY@0:0:0 P[k]@0:0:0-1 VAL@0:1:1 P[a b]@0:3:3-9 KEY@2:0:10 P[m]@2:0:10-11 VAL@2:1:11 "
     "P[c]@2:3:13-14 END@2:4:14 -STR@2:4:14",
     true},
    {"plain_value_then_empty_line", "k: a  \n\nm: \xC3\xA9x\nn: y",
     "+STR@0:0:0 +MAP@0:0:0 KEY@0:0:0 P[k]@0:0:0-1 VAL@0:1:1 P[a]@0:3:3-4 KEY@2:0:8 P[m]@2:0:8-9 VAL@2:1:9 "
     "P[\xC3\xA9x]@2:3:11-14 KEY@3:0:15 P[n]@3:0:15-16 VAL@3:1:16 P[y]@3:3:18-19 END@3:4:19 -STR@3:4:19",
     true},
    {"plain_value_after_anchored_key", "&x a: 1\nb: 2",
     "+STR@0:0:0 +MAP@0:0:4 KEY@0:0:4 &x@0:0:0 P[a]@0:3:3-4 VAL@0:4:4 P[1]@0:6:6-7 KEY@1:0:8 P[b]@1:0:8-9 VAL@1:1:9 "
     "P[2]@1:3:11-12 END@1:4:12 -STR@1:4:12",
     true},
};

INSTANTIATE_TEST_SUITE_P(EventList, GoldenEvents, ::testing::ValuesIn(kPositioned), testing::golden_case_name);

TEST(EventList, FileIdIsStampedIntoEverySpan) {
    Scanner scanner = new_scanner("a: [b]", 7, false);
    auto events = scan_events(scanner);
    ASSERT_TRUE(events);
    for (const YamlEvent& e : *events) EXPECT_EQ(e.span.file_id, 7u);

    Scanner failing = new_scanner("a: ]");
    failing.set_file_id(3);
    auto error = scan_events(failing);
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().span.file_id, 3u);
}

TEST(EventList, NonScalarEventsEndWhereTheyStart) {
    Scanner scanner = new_scanner("--- !t &a {k: [*a, 'x']}\n...\n");
    auto events = scan_events(scanner);
    ASSERT_TRUE(events);
    for (const YamlEvent& e : *events)
        if (e.kind != EventKind::Scalar) {
            EXPECT_EQ(e.end, e.span.offset) << testing::render_event(e);
        }
}

TEST(EventList, ErrorReturnsNoEvents) {
    // Valid events come before the failure; none of them is returned.
    Scanner scanner = new_scanner("a: 1\nb: [c\n");
    auto result = scan_events(scanner);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "unclosed flow collection at end of input");
}

// Texts that need no rewriting are slices of the input; everything else
// owns its bytes.
TEST(EventList, ScalarsBorrowOnlyUnrewrittenText) {
    const std::string text =
        "plain: one line\n"
        "folded: two\n  lines\n"
        "single: 'as is'\n"
        "doubled: 'it''s'\n"
        "double: \"as is\"\n"
        "escaped: \"a\\tb\"\n"
        "broken: \"a\n  b\"\n"
        "literal: |\n  x\n";
    Scanner scanner = new_scanner(text);
    auto events = scan_events(scanner);
    ASSERT_TRUE(events);
    std::vector<std::pair<std::string, bool>> seen;  // value text, borrowed
    for (const YamlEvent& e : *events) {
        if (e.kind != EventKind::Scalar) continue;
        bool borrowed = !e.text.owned();
        if (borrowed) {
            EXPECT_GE(e.text.data(), text.data());
            EXPECT_LE(e.text.data() + e.text.size(), text.data() + text.size());
        }
        seen.emplace_back(std::string(e.text.view()), borrowed);
    }
    const std::vector<std::pair<std::string, bool>> expected = {
        {"plain", true},  {"one line", true}, {"folded", true},  {"two lines", false},
        {"single", true}, {"as is", true},    {"doubled", true}, {"it's", false},
        {"double", true}, {"as is", true},    {"escaped", true}, {"a\tb", false},
        {"broken", true}, {"a b", false},     {"literal", true}, {"x\n", false},
    };
    EXPECT_EQ(seen, expected);
}

TEST(EventList, NulEscapeStaysInsideTheText) {
    Scanner scanner = new_scanner("\"a\\0b\"");
    auto events = scan_events(scanner);
    ASSERT_TRUE(events);
    EXPECT_EQ((*events)[1].text.view(), std::string_view("a\0b", 3));
}

// A key stays pending across a whole line; a very long one-line flow
// sequence used as a key must still scan in linear time.
TEST(EventList, LongPendingKeyLine) {
    constexpr int kEntries = 200000;
    std::string text = "[";
    for (int i = 0; i < kEntries; ++i) text += i ? ", x" : "x";
    text += "]: v\n";
    Scanner scanner = new_scanner(text);
    auto events = scan_events(scanner);
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 2u * kEntries + 8);
    EXPECT_EQ(testing::render_event((*events)[1]), "+MAP");
    EXPECT_EQ(testing::render_event((*events)[2]), "KEY");
    EXPECT_EQ(testing::render_event((*events)[3]), "+SEQ[]");
}

}  // namespace
}  // namespace ostrel
