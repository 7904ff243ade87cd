// The load-time checks on node trees: which keys are the same key, the first
// duplicate as an error, every duplicate as a warning, and the YAML 1.1
// warnings.
#include <gtest/gtest.h>

#include "roundtrip/duplicate_keys.hpp"
#include "roundtrip/key_text.hpp"
#include "roundtrip/yaml11_scalars.hpp"
#include "roundtrip_support.hpp"

namespace ostrel::testing {
namespace {

constexpr ResolverMode kModes[] = {ResolverMode::Yaml12Core, ResolverMode::Yaml11, ResolverMode::PyYamlCompat};

// The first duplicate of the stream as "message @line:column", or "".
std::string first_duplicate(std::string_view text, ResolverMode mode) {
    DocumentPayload payload = load_payload(text);
    auto checked = first_duplicate_key_error(payload.documents, mode);
    if (checked) return "";
    const DuplicateKeyError& error = checked.error();
    return error.message + " @" + std::to_string(error.span.line) + ":" + std::to_string(error.span.column);
}

TEST(DuplicateKeys, SameKeyInEveryMode) {
    struct Row {
        std::string text;
        std::string expected;  // in every mode
    };
    const std::vector<Row> rows = {
        {"{true: a, 1: b}", "duplicate mapping key: 1 @0:10"},
        {"{1: a, 1.0: b, 0x1: c}", "duplicate mapping key: 1.0 @0:7"},
        {"{\"1\": a, 1: b}", ""},
        {"{.nan: a, .NaN: b}", "duplicate mapping key: .NaN @0:10"},
        {"{0: a, -0.0: b}", "duplicate mapping key: -0.0 @0:7"},
        {"{1.5: a, 1.50: b}", "duplicate mapping key: 1.50 @0:9"},
        // 2**63 is no 64-bit integer: the float keeps its bits, the integer
        // its digits; -2**63 is one.
        {"{9223372036854775808: a, 9223372036854775808.0: b}", ""},
        {"{-9223372036854775808: a, -9223372036854775808.0: b}", "duplicate mapping key: -9223372036854775808.0 @0:26"},
        {"{null: a, ~: b}", "duplicate mapping key: ~ @0:10"},
        // Merge keys may repeat, quoted or plain.
        {"{<<: {a: 1}, <<: {b: 2}}", ""},
        {"'<<': 1\n'<<': 2\n", ""},
        // Separate mappings; a nested duplicate is found at its second key.
        {"- a: 1\n- a: 2\n", ""},
        {"a:\n  x: 1\n  x: 2\n", "duplicate mapping key: x @2:2"},
        // Collections compare item by item, and are named by their kind.
        {"[1, 2]: a\n[1, 2]: b\n", "duplicate mapping key: Sequence([1, 2]) @1:0"},
        {"[1, 2]: a\n[1, \"2\"]: b\n", ""},
        {"[\"a,s:1:b\"]: x\n[a, b]: y\n", ""},
        {"{a: b}: 1\n{a: b}: 2\n", "duplicate mapping key: Mapping({a: b}) @1:0"},
        {"a: &x 1\n*x : 2\n*x : 3\n", "duplicate mapping key: Alias(x) @2:0"},
        {"? \n: 1\nnull: 2\n", "duplicate mapping key: null @2:0"},
        // An empty key under a tag is what the tag makes of no text.
        {"!!str : 1\n'': 2\n", "duplicate mapping key:  @1:0"},
        {"!custom : 1\n~: 2\n", ""},
        {"!!null : 1\n~: 2\n", "duplicate mapping key: ~ @1:0"},
        // The first duplicate in walk order: a pair's subtrees before the
        // next pair's key.
        {"a: {x: 1, x: 2}\na: 3\n", "duplicate mapping key: x @0:10"},
        // Only the second document has one.
        {"a: 1\nb: 2\n---\nb: 1\nb: 2\n", "duplicate mapping key: b @4:0"},
    };
    for (const Row& row : rows) {
        for (ResolverMode mode : kModes) EXPECT_EQ(first_duplicate(row.text, mode), row.expected) << row.text;
    }
}

TEST(DuplicateKeys, ModesDecideWhatAKeyMeans) {
    EXPECT_EQ(first_duplicate("{yes: a, true: b}", ResolverMode::Yaml12Core), "");
    EXPECT_EQ(first_duplicate("{yes: a, true: b}", ResolverMode::Yaml11), "duplicate mapping key: true @0:9");
    EXPECT_EQ(first_duplicate("{y: a, true: b}", ResolverMode::PyYamlCompat), "");
    EXPECT_EQ(first_duplicate("{010: a, 8: b}", ResolverMode::Yaml11), "duplicate mapping key: 8 @0:9");
    EXPECT_EQ(first_duplicate("{!!str 1: a, '1': b}", ResolverMode::Yaml12Core), "duplicate mapping key: 1 @0:13");
}

TEST(DuplicateKeys, WarningsForEveryRepeat) {
    DocumentPayload payload = load_payload("a: 1\na: 2\nb: {a: 3}\na: 4\n---\n[x]: 1\n[x]: 2\n");
    EXPECT_EQ(collect_duplicate_key_warnings(payload.documents, ResolverMode::Yaml12Core),
              (std::vector<std::string>{
                  "duplicate mapping key 'a' at line 2, column 1; keeping the last value",
                  "duplicate mapping key 'a' at line 4, column 1; keeping the last value",
                  "duplicate mapping key 'Sequence([x])' at line 7, column 1; keeping the last value",
              }));
}

TEST(Yaml11, WarningsWhereTheReadingsDiffer) {
    DocumentPayload payload = load_payload("a: yes\nb: 'no'\nc: 010\nd: [on, 1_0, 0x1F]\n");
    EXPECT_EQ(collect_yaml11_warnings_all(payload.documents, ResolverMode::Yaml11),
              (std::vector<std::string>{
                  "YAML 1.1 syntax 'yes' resolves as bool in 1.1 but str in 1.2 at line 1, column 4",
                  "YAML 1.1 syntax '010' resolves as int in 1.1 but str in 1.2 at line 3, column 4",
                  "YAML 1.1 syntax 'on' resolves as bool in 1.1 but str in 1.2 at line 4, column 5",
                  "YAML 1.1 syntax '1_0' resolves as int in 1.1 but str in 1.2 at line 4, column 9",
              }));
    EXPECT_TRUE(collect_yaml11_warnings_all(payload.documents, ResolverMode::Yaml12Core).empty());
}

TEST(Yaml11, UpgradeMarksWhatItRewrites) {
    DocumentPayload payload = load_payload("a: &n !!int 010 # c\nb: 'on'\nc: x\nd: on\n");
    upgrade_yaml11_scalars(payload.documents.front(), ResolverMode::Yaml11, true);
    const auto& pairs = payload.documents.front().pairs();
    EXPECT_EQ(pairs[0].value.scalar().text.view(), "8");
    EXPECT_EQ(pairs[0].value.anchor, std::optional<std::string>("n"));
    EXPECT_EQ(pairs[0].value.tag, std::optional<std::string>("!!int"));
    EXPECT_EQ(pairs[0].value.comments.inline_comment, std::optional<std::string>(" c"));
    EXPECT_TRUE(pairs[0].value.comments.modified);
    EXPECT_FALSE(pairs[1].value.comments.modified);
    EXPECT_FALSE(pairs[2].value.comments.modified);
    EXPECT_EQ(pairs[3].value.scalar().text.view(), "true");
    EXPECT_FALSE(pairs[0].key.comments.modified);
}

}  // namespace
}  // namespace ostrel::testing
