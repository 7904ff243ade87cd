// "<<" merge keys: every precedence rule, the values that cannot be merged,
// and where merging must not happen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/merge_keys.hpp"
#include "render.hpp"

namespace ostrel {
namespace {

using testing::decode_render;

struct Case {
    const char* text;
    const char* expected;
};

void run_table(const std::vector<Case>& cases, const DecodeOptions& options = {}) {
    for (const Case& c : cases) EXPECT_EQ(decode_render(c.text, options), c.expected) << "input: " << c.text;
}

TEST(MergeKeys, Precedence) {
    run_table({
        // An explicit key wins, after the "<<" (keeping the merged position)...
        {"base: &b {a: 1, b: 2}\nx:\n  <<: *b\n  b: 3",
         "{\"base\": {\"a\": 1, \"b\": 2}, \"x\": {\"a\": 1, \"b\": 3}}"},
        // ...and before it.
        {"b: &b {a: 1, b: 2}\nx:\n  b: 3\n  <<: *b", "{\"b\": {\"a\": 1, \"b\": 2}, \"x\": {\"b\": 3, \"a\": 1}}"},
        // The first source that has a key wins: list order, then "<<" order.
        {"<<: [{a: 1}, {a: 2, b: 2}]", "{\"a\": 1, \"b\": 2}"},
        {"<<: {a: 1}\n<<: {a: 2, b: 3}", "{\"a\": 1, \"b\": 3}"},
        // Merged entries stand where their "<<" stood.
        {"z: 0\n<<: {a: 1, b: 2}\nc: 3", "{\"z\": 0, \"a\": 1, \"b\": 2, \"c\": 3}"},
        // Equal explicit keys collapse when the mapping merges: first place, last value.
        {"a: 1\na: 2\n<<: {}", "{\"a\": 2}"},
        {"a: 1\na: 2", "{\"a\": 1, \"a\": 2}"},
        // A source's own repeated keys collapse the same way.
        {"<<: {a: 1, b: 2, a: 3}", "{\"a\": 3, \"b\": 2}"},
        // Identity is strict by kind here: 1 and 1.0 are two keys.
        {"1: a\n1.0: b\n<<: {}", "{1: \"a\", 1.0: \"b\"}"},
        // Sources are resolved before they are merged.
        {"a: &a {<<: {x: 1}, y: 2}\nb:\n  <<: *a", "{\"a\": {\"x\": 1, \"y\": 2}, \"b\": {\"x\": 1, \"y\": 2}}"},
        {"<<: [[{a: 1}], ~]", "{\"a\": 1}"},
    });
}

TEST(MergeKeys, ValuesThatCannotMerge) {
    run_table({
        {"<<: 5", "{\"<<\": 5}"},
        {"<<: ~\na: 1", "{\"a\": 1}"},
        {"p: &p {a: 1}\nx:\n  <<: [*p, 5, 6]", "{\"p\": {\"a\": 1}, \"x\": {\"a\": 1, \"<<\": [5, 6]}}"},
        {"<<: 5\n<<: [6, 7]", "{\"<<\": [5, 6, 7]}"},
        {"<<: !t {a: 1}", "{\"<<\": !t {\"a\": 1}}"},
        // A quoted "<<" written first keeps its value; the rest is dropped.
        {"'<<': q\n<<: 5", "{\"<<\": \"q\"}"},
        // Written after a rest, it replaces the rest, and later rests are dropped.
        {"<<: 5\n'<<': q\n<<: 6", "{\"<<\": \"q\"}"},
    });
}

TEST(MergeKeys, WhereNothingMerges) {
    run_table({
        {"- <<", "[\"<<\"]"},
        {"a: <<", "{\"a\": \"<<\"}"},
        {"'<<': {a: 1}", "{\"<<\": {\"a\": 1}}"},
        {"\"<<\": {a: 1}", "{\"<<\": {\"a\": 1}}"},
        // Inside a key the marker becomes a plain string again.
        {"? {<<: {a: 1}}\n: v", "{{\"<<\": {\"a\": 1}}: \"v\"}"},
        {"!t <<: {a: 1}", "{!t \"<<\": {\"a\": 1}}"},
    });
}

TEST(MergeKeys, AliasCopiesMergeSeparately) {
    run_table({
        {"a: &a {<<: {x: 1}, x: 2}\nb: *a\nc: *a", "{\"a\": {\"x\": 2}, \"b\": {\"x\": 2}, \"c\": {\"x\": 2}}"},
        {"--- {<<: {a: 1}}\n--- {b: 2}\n--- [<<]", "{\"a\": 1}\n{\"b\": 2}\n[\"<<\"]"},
    });
}

TEST(MergeKeys, MergeTagUnderYaml11) {
    run_table({{"!!merge x: {a: 1}", "{\"a\": 1}"}}, DecodeOptions{.mode = ResolverMode::Yaml11});
    run_table({{"!!merge x: {a: 1}", "{\"x\": {\"a\": 1}}"}});
}

TEST(MergeKeys, ValueKeyTextsAreStrictByKind) {
    auto key = [](const YamlValue& v) {
        std::string out;
        write_value_key(out, v);
        return out;
    };
    EXPECT_EQ(key(YamlValue::integer(1)), "2:1;");
    EXPECT_EQ(key(YamlValue::floating(1.0)), "4:1;");
    EXPECT_EQ(key(YamlValue::floating(1e20)), "4:100000000000000000000;");
    EXPECT_EQ(key(YamlValue::boolean(true)), "1true");
    EXPECT_EQ(key(YamlValue::string(Text::borrow("1"))), "5:1:1");
    EXPECT_EQ(key(YamlValue()), "0");
    EXPECT_EQ(key(YamlValue::tagged(Text::own("!t"), YamlValue::sequence())), "6:2:!t7:0:");
}

}  // namespace
}  // namespace ostrel
