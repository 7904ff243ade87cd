// "<<" merge keys: every precedence rule, the values that cannot be merged,
// and where merging must not happen.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/merge_keys.hpp"
#include "render.hpp"
#include "value/key_identity.hpp"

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
        // Keys that are one key in a Python dict are one key here: 1 and 1.0
        // collapse like any repeated explicit key.
        {"1: a\n1.0: b\n<<: {}", "{1: \"b\"}"},
        // Sources are resolved before they are merged.
        {"a: &a {<<: {x: 1}, y: 2}\nb:\n  <<: *a", "{\"a\": {\"x\": 1, \"y\": 2}, \"b\": {\"x\": 1, \"y\": 2}}"},
        {"<<: [[{a: 1}], ~]", "{\"a\": 1}"},
    });
}

// Merge identity is the dict's: a merged key that equals an explicit one as
// a Python key yields to it, before or after the "<<", and among sources
// the first such key wins.
TEST(MergeKeys, ExplicitKeysWinOverMergedKeysEqualInPython) {
    run_table({
        {"x:\n  true: b\n  <<: {1: a}", "{\"x\": {true: \"b\"}}"},
        {"<<: {1: a}\ntrue: b", "{1: \"b\"}"},
        {"1: b\n<<: {1.0: a, true: c}", "{1: \"b\"}"},
        {"0.0: b\n<<: {-0.0: a, 0: c, false: d}", "{0.0: \"b\"}"},
        {"100000000000000000000: b\n<<: {1e20: a}", "{big:100000000000000000000: \"b\"}"},
        {"<<: [{1: a}, {1.0: b}, {true: c}]", "{1: \"a\"}"},
        {"? [1, {a: 1}]\n: b\n<<: {? [true, [[a, 1.0]]] : a}", "{[1, {\"a\": 1}]: \"b\"}"},
        // Keys a dict keeps apart stay apart.
        {"'1': b\n<<: {1: a}", "{\"1\": \"b\", 1: \"a\"}"},
        {"~: b\n<<: {'': a, 0: c}", "{null: \"b\", \"\": \"a\", 0: \"c\"}"},
    });
    // Timestamps, when keys become datetimes: aware ones by their instant,
    // naive ones and dates by their fields.
    run_table(
        {
            {"2001-12-14T21:59:43Z: b\n<<: {2001-12-14T16:59:43-05:00: a}", "{ts:2001-12-14T21:59:43+00:00: \"b\"}"},
            {"2001-12-14 21:59:43.1: b\n<<: {2001-12-14t21:59:43.100: a}", "{ts:2001-12-14T21:59:43.100000: \"b\"}"},
            {"2001-12-14 21:59:43: b\n<<: {2001-12-14 21:59:43 Z: a}",
             "{ts:2001-12-14T21:59:43: \"b\", ts:2001-12-14T21:59:43+00:00: \"a\"}"},
            {"2001-12-14: b\n<<: {2001-12-14 00:00:00: a}", "{ts:2001-12-14: \"b\", ts:2001-12-14T00:00:00: \"a\"}"},
        },
        DecodeOptions{.timestamps = true});
}

TEST(MergeKeys, ValuesThatCannotMerge) {
    run_table({
        {"<<: 5", "{\"<<\": 5}"},
        {"<<: ~\na: 1", "{\"a\": 1}"},
        {"p: &p {a: 1}\nx:\n  <<: [*p, 5, 6]", "{\"p\": {\"a\": 1}, \"x\": {\"a\": 1, \"<<\": [5, 6]}}"},
        {"<<: 5\n<<: [6, 7]", "{\"<<\": [5, 6, 7]}"},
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

TEST(MergeKeys, AliasCopiesCarryTheMergedPairs) {
    run_table({
        {"a: &a {<<: {x: 1}, x: 2}\nb: *a\nc: *a", "{\"a\": {\"x\": 2}, \"b\": {\"x\": 2}, \"c\": {\"x\": 2}}"},
        {"--- {<<: {a: 1}}\n--- {b: 2}\n--- [<<]", "{\"a\": 1}\n{\"b\": 2}\n[\"<<\"]"},
        {"- &0 {0: 0}\n- &1 {<<: *0, 1: 0}\n- &2 {<<: *1, 2: 0}\n- {<<: [*2, *1], 3: 0}",
         "[{0: 0}, {0: 0, 1: 0}, {0: 0, 1: 0, 2: 0}, {0: 0, 1: 0, 2: 0, 3: 0}]"},
        // An anchored marker merges wherever an alias of it is a key.
        {"- &m <<\n- {*m : {a: 1}, b: 2}\n- [*m]", "[\"<<\", {\"a\": 1, \"b\": 2}, [\"<<\"]]"},
        {"- [<<: {a: 1}]\n- [&m << : {b: 1}]", "[[{\"a\": 1}], [{\"b\": 1}]]"},
        {"<<: {a: <<, b: [<<]}\nc: <<", "{\"a\": \"<<\", \"b\": [\"<<\"], \"c\": \"<<\"}"},
    });
}

// Within a key nothing merges, also where the key is an alias of a mapping
// that merged elsewhere, or a flow item found to be a key only after it
// was read; an anchor defined inside a key still merges where it is aliased
// as a value.
TEST(MergeKeys, KeysKeepTheirMergeKeysWhereverTheyComeFrom) {
    run_table({
        {"- &a {<<: {a: 1}}\n- ? *a\n  : v\n- *a", "[{\"a\": 1}, {{\"<<\": {\"a\": 1}}: \"v\"}, {\"a\": 1}]"},
        {"- ? &a {<<: {a: 1}, b: 2}\n  : v\n- *a", "[{{\"<<\": {\"a\": 1}, \"b\": 2}: \"v\"}, {\"a\": 1, \"b\": 2}]"},
        {"[{<<: {a: 1}}: v, {<<: {b: 1}}]", "[{{\"<<\": {\"a\": 1}}: \"v\"}, {\"b\": 1}]"},
        {"- &a [{<<: {a: 1}}]\n- [*a : v]\n- *a", "[[{\"a\": 1}], [{[{\"<<\": {\"a\": 1}}]: \"v\"}], [{\"a\": 1}]]"},
        {"? !t {<<: {a: 1}}\n: {<<: {b: 1}}", "{!t {\"<<\": {\"a\": 1}}: {\"b\": 1}}"},
        // Keys that hold no merge key leave the other mappings merged.
        {"x: {<<: {a: 1}}\n? [k]\n: {<<: {b: 1}}", "{\"x\": {\"a\": 1}, [\"k\"]: {\"b\": 1}}"},
        // Documents around one whose key holds merge keys, and handles
        // declared for it, are read once as they should be.
        {"--- {<<: {a: 1}}\n---\n? {<<: {b: 1}}\n: v\n--- {<<: {c: 1}}",
         "{\"a\": 1}\n{{\"<<\": {\"b\": 1}}: \"v\"}\n{\"c\": 1}"},
        {"%TAG !e! p:\n--- !e!x {? {<<: {a: 1}} : v, <<: {b: 1}}", "p:x {{\"<<\": {\"a\": 1}}: \"v\", \"b\": 1}"},
    });
    run_table({{"a: 1\na: 2\n? {<<: {x: 1}}\n: v",
                "{\"a\": 1, \"a\": 2, {\"<<\": {\"x\": 1}}: \"v\"}\nwarning: duplicate mapping key 'a' at line 2, "
                "column 1; keeping the last value"}},
              DecodeOptions{.dup_warn = true});
}

TEST(MergeKeys, MergeTagUnderYaml11) {
    run_table({{"!!merge x: {a: 1}", "{\"a\": 1}"}}, DecodeOptions{.mode = ResolverMode::Yaml11});
    run_table({{"!!merge x: {a: 1}", "{\"x\": {\"a\": 1}}"}});
}

// A key is one key with another as the objects they become are: a custom
// tag that nothing converts is no part of a key, nor of a merge source; with
// passthrough a tagged key equals nothing. Where a callback takes a tag in a
// key or a source, the merge waits for the conversion: the mapping keeps its
// pairs and its marker. NaN keys equal nothing but the copies of their own
// node: each written NaN stands, explicit or merged.
TEST(MergeKeys, KeysAreOneKeyAsTheLoadMakesThem) {
    run_table({
        {"m: &m {a: 3}\n!custom a: 2\n<<: *m", "{\"m\": {\"a\": 3}, !custom \"a\": 2}"},
        {"<<: {a: 1}\n!custom a: 2", "{\"a\": 2}"},
        {"<<: {!custom a: 1}\na: 2", "{!custom \"a\": 2}"},
        {"!custom a: 1\n!other a: 2\n<<: {}", "{!custom \"a\": 2}"},
        {"? !custom [1, !other b]\n: x\n<<: {? [1, b] : y}", "{!custom [1, !other \"b\"]: \"x\"}"},
        {"<<: !t {a: 1}\nb: 2", "{\"a\": 1, \"b\": 2}"},
        {"<<: !t [!u {a: 1}, 5]", "{\"a\": 1, \"<<\": [5]}"},
        {"<<: !t 5", "{\"<<\": !t \"5\"}"},
        {"<<: {x: 1}\n.nan: 1\n.nan: 2", "{\"x\": 1, .nan: 1, .nan: 2}"},
        {"<<: {.nan: 1}\n.nan: 2", "{.nan: 1, .nan: 2}"},
        {"<<: [{.nan: 1, .nan: 2}, {.nan: 3}]", "{.nan: 1, .nan: 2, .nan: 3}"},
        {"<<: {x: 1}\n? [.nan]\n: 1\n? [.nan]\n: 2", "{\"x\": 1, [.nan]: 1, [.nan]: 2}"},
        {"n: &n .nan\nm:\n  <<: {*n : 1}\n  *n : 2", "{\"n\": .nan, \"m\": {.nan: 2}}"},
        {"m: &m {.nan: 9}\n<<: [*m, *m]", "{\"m\": {.nan: 9}, .nan: 9}"},
        {"n: &n .nan\n<<: [{*n : 1}, {.nan: 2}, {? [*n] : 3}, {? [*n] : 4}]",
         "{\"n\": .nan, .nan: 1, .nan: 2, [.nan]: 3}"},
    });
    const DecodeOptions converted{.tags = TagConversions({"!custom", "t"}, false, false)};
    run_table(
        {
            {"m: &m {a: 3}\n!custom a: 2\n<<: *m",
             "{\"m\": {\"a\": 3}, !custom \"a\": 2, tag:yaml.org,2002:merge \"<<\": {\"a\": 3}}"},
            {"!custom a: 1\n!custom a: 2\n<<: {}",
             "{!custom \"a\": 1, !custom \"a\": 2, tag:yaml.org,2002:merge \"<<\": {}}"},
            {"!other a: 1\na: 2\n<<: {}", "{!other \"a\": 2}"},
            {"<<: !<t> {a: 1}", "{tag:yaml.org,2002:merge \"<<\": !<t> {\"a\": 1}}"},
            {"<<: !u {a: 1}", "{\"a\": 1}"},
            // A source that waits makes every mapping that merges it wait;
            // a marker that stands as no key is "<<" again.
            {"a: &a {<<: {!custom b: 1}}\nc: {<<: [{d: 1}, *a], e: [<<]}",
             "{\"a\": {tag:yaml.org,2002:merge \"<<\": {!custom \"b\": 1}}, \"c\": {tag:yaml.org,2002:merge \"<<\": "
             "[{\"d\": 1}, {tag:yaml.org,2002:merge \"<<\": {!custom \"b\": 1}}], \"e\": [\"<<\"]}}"},
            // Inside a key nothing merges, waiting or not.
            {"? {<<: {!custom b: 1}}\n: x", "{{\"<<\": {!custom \"b\": 1}}: \"x\"}"},
        },
        converted);
    const DecodeOptions passthrough{.tags = TagConversions({}, false, true)};
    run_table(
        {
            {"!custom a: 1\n!custom a: 2\n<<: {a: 3}", "{!custom \"a\": 1, !custom \"a\": 2, \"a\": 3}"},
            {"<<: !t {a: 1}", "{\"<<\": !t {\"a\": 1}}"},
        },
        passthrough);
    // Duplicates are reported by the same identity (every NaN one key, so a
    // key written twice is reported whatever it holds).
    run_table({{"!custom a: 1\na: 2", "duplicate mapping key: a at line 2, column 1"},
               {".nan: 1\n.nan: 2", "duplicate mapping key: Float(NaN) at line 2, column 1"}},
              DecodeOptions{.dup_error = true});
    run_table({{"!custom a: 1\na: 2", "{!custom \"a\": 1, \"a\": 2}"}},
              DecodeOptions{.dup_error = true, .tags = TagConversions({}, true, false)});
}

}  // namespace
}  // namespace ostrel
