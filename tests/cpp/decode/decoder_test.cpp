// Golden tests of the plain decoder: each case is a text, the switches, and
// the expected documents (one per line) plus warnings, or the error with its
// 1-based position.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/decoder.hpp"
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

TEST(DecodeStream, DocumentsAndMarkers) {
    run_table({
        {"", ""},
        {"# only a comment\n", ""},
        {"---", "null"},
        {"--- a\n--- b", "\"a\"\n\"b\""},
        {"a: 1\n...\n---\nb: 2\n", "{\"a\": 1}\n{\"b\": 2}"},
        {"--- a\n...\n...\n", "\"a\""},
        {"a: 1\n---\n", "{\"a\": 1}\nnull"},
    });
}

TEST(DecodeStream, Directives) {
    run_table({
        {"%YAML 1.2\n---\na: 1", "{\"a\": 1}"},
        {"%YAML 1.2 # c\n---\n", "null"},
        {"%YAML 1.2\na: 1", "directive must be followed by a document start (---) at line 1, column 1"},
        {"%YAML 1.2\n%YAML 1.1\n---\n", "duplicate %YAML directive at line 2, column 1"},
        {"%YAML 1.2 x\n---\n", "invalid %YAML directive at line 1, column 1"},
        {"%YAML 1\n---\n", "invalid %YAML directive at line 1, column 1"},
        {"%YAML 1.2.3\n---\n", "invalid %YAML directive at line 1, column 1"},
        // The sniff reads "1." as 1.0; the decoder refuses it.
        {"%YAML 1.\n---\n", "invalid %YAML directive at line 1, column 1"},
        // Only the scanner checks where a directive stands.
        {"a: 1\n%YAML 1.2\n---\n",
         "a directive must start the stream or follow a document-end marker (...) at line 2, column 1"},
        {"a: 1\n...\n%YAML 1.2\n---\nb: 2\n", "{\"a\": 1}\n{\"b\": 2}"},
        // Each run of directives may declare its own version.
        {"%YAML 1.2\n--- a\n...\n%YAML 1.2\n--- b\n", "\"a\"\n\"b\""},
        {"%FOO bar\n---\na", "\"a\""},
        {"%TAG !e! p:\n---\n!e!x 1", "p:x \"1\""},
        {"%TAG !e! p:\n--- !e!x 1\n--- !e!y 2", "undefined tag handle: !e! at line 3, column 5"},
        {"%TAG !e! p:\n%TAG !e! q:\n---\n", "duplicate %TAG directive for handle '!e!' at line 2, column 1"},
        {"%TAG e! p\n---\n!e!x 1", "undefined tag handle: !e! at line 3, column 1"},
        {"%TAG !e!\n---\na", "\"a\""},
        {"%TAG ! tag:example.com,2000:\n---\n!foo x", "tag:example.com,2000:foo \"x\""},
        // "!!" redirected elsewhere makes "!!x" a non-core tag.
        {"%TAG !! tag:example.com,2000:\n---\n!!int 1", "tag:example.com,2000:int \"1\""},
    });
}

TEST(DecodeStream, TrailingContent) {
    run_table({
        {"[a]\n[b]", "trailing content after document at line 2, column 1"},
        {"{a: 1}\n- b", "trailing content after document at line 2, column 1"},
        {"\"a\"\nb", "trailing content after document at line 2, column 1"},
        {"[a]\n...\n[b]", "[\"a\"]\n[\"b\"]"},
        // A dangling tag before "---" is an empty tagged scalar.
        {"!t\n--- x", "!t \"\"\n\"x\""},
    });
}

TEST(DecodeNode, TagsAndProperties) {
    run_table({
        {"&a &b x", "a node cannot have two anchors at line 1, column 4"},
        {"!x !y z", "!y \"z\""},
        {"!!str 123", "\"123\""},
        {"!!int 12", "12"},
        {"!!float 1", "1.0"},
        {"!!int 1.5", "\"1.5\""},
        {"!foo 12", "!foo \"12\""},
        {"!<tag> x", "!<tag> \"x\""},
        {"!<tag:yaml.org,2002:str> x", "!<tag:yaml.org,2002:str> \"x\""},
        {"! x", "! \"x\""},
        {"!e!x 1", "undefined tag handle: !e! at line 1, column 1"},
        {"key: !foo", "{\"key\": !foo \"\"}"},
        {"key: !!null", "{\"key\": null}"},
        {"key: !!int", "{\"key\": \"\"}"},
        {"key: &a\nother: *a", "{\"key\": null, \"other\": null}"},
        {"{a: , b}", "{\"a\": null, \"b\": null}"},
        {"[&x , b, *x]", "[null, \"b\", null]"},
        {"- &x\n- b", "[null, \"b\"]"},
        {"!foo [a]", "!foo [\"a\"]"},
        {"!!seq [a]", "[\"a\"]"},
        {"!foo {a: 1}", "!foo {\"a\": 1}"},
        // A tag on an indentless sequence stays with the sequence.
        {"key: !foo\n- a\n- b", "{\"key\": !foo [\"a\", \"b\"]}"},
        {"key: !!seq\n- a", "{\"key\": [\"a\"]}"},
        {"key: &s !foo\n- a\nother: *s", "{\"key\": !foo [\"a\"], \"other\": !foo [\"a\"]}"},
    });
}

TEST(DecodeNode, AnchorsAndAliases) {
    run_table({
        {"a: &x [1, 2]\nb: *x", "{\"a\": [1, 2], \"b\": [1, 2]}"},
        {"a: &x 1\nb: &x 2\nc: *x", "{\"a\": 1, \"b\": 2, \"c\": 2}"},
        {"a: *x", "unknown alias: *x at line 1, column 4"},
        {"a: &x 1\nb: !t *x", "an alias node cannot have an anchor or tag at line 2, column 7"},
        {"a: &x 1\nb: &y *x", "an alias node cannot have an anchor or tag at line 2, column 7"},
        // Anchors belong to one document.
        {"--- &a x\n--- *a", "unknown alias: *a at line 2, column 5"},
        // The tag is part of the anchored value.
        {"- &t !foo x\n- *t", "[!foo \"x\", !foo \"x\"]"},
        // An alias used as a key.
        {"a: &k key\n*k : v", "{\"a\": \"key\", \"key\": \"v\"}"},
    });
}

TEST(DecodeNode, ScalarsByMode) {
    run_table({
        {"[yes, 0o17, 0123, 1_000, 1e3, ~, '1', !!bool true]",
         "[\"yes\", 15, \"0123\", \"1_000\", 1000.0, null, \"1\", true]"},
        {"[99999999999999999999, +99999999999999999999, 0x10000000000000000]",
         "[big:99999999999999999999, big:+99999999999999999999, big:18446744073709551616]"},
        {"2001-12-14", "\"2001-12-14\""},
    });
    DecodeOptions yaml11{.mode = ResolverMode::Yaml11};
    run_table({{"[yes, y, 0b101, 017, 1_000, 190:20:30, 1e5]", "[true, true, 5, 15, 1000, 685230, 100000.0]"}}, yaml11);
    DecodeOptions compat{.mode = ResolverMode::PyYamlCompat};
    run_table({{"[yes, y, 1e5, 1.0e+5]", "[true, \"y\", \"1e5\", 100000.0]"}}, compat);
    DecodeOptions stamps{.timestamps = true};
    run_table({{"[2001-12-14, '2001-12-14', !!str 2001-12-14, 2001-12-14 21:59:43.10 -5]",
                "[ts:2001-12-14, \"2001-12-14\", \"2001-12-14\", ts:2001-12-14T21:59:43.100000-05:00]"}},
              stamps);
}

TEST(DecodeNode, Yaml11Warnings) {
    DecodeOptions warn11{.mode = ResolverMode::Yaml11, .yaml11_warn = true};
    run_table(
        {
            {"v: yes",
             "{\"v\": true}\nwarning: YAML 1.1 syntax 'yes' resolves as bool in 1.1 but str in 1.2 at line 1, column "
             "4"},
            {"- 0777\n- 'yes'\n- 12",
             "[511, \"yes\", 12]\nwarning: YAML 1.1 syntax '0777' resolves as int in 1.1 but str in 1.2 at line 1, "
             "column 3"},
        },
        warn11);
    // Under YAML 1.2 nothing is compared.
    run_table({{"v: yes", "{\"v\": \"yes\"}"}}, DecodeOptions{.yaml11_warn = true});
}

TEST(DecodeCollections, Shapes) {
    run_table({
        {"- \n- b", "[null, \"b\"]"},
        {"key:\n- a\n- b\nnext: c", "{\"key\": [\"a\", \"b\"], \"next\": \"c\"}"},
        {"key:\n-\n- b", "{\"key\": [null, \"b\"]}"},
        {"{a, b: 1}", "{\"a\": null, \"b\": 1}"},
        {"[a: 1, b]", "[{\"a\": 1}, \"b\"]"},
        {"[: x]", "[{null: \"x\"}]"},
        {"[[a]: b]", "[{[\"a\"]: \"b\"}]"},
        {"? - a\n: b", "{[\"a\"]: \"b\"}"},
        // After "?" as after ":", "- " at the key's indentation is a sequence.
        {"?\n- a\n- b\n:\n- c", "{[\"a\", \"b\"]: [\"c\"]}"},
        {"? a\n? b\n: c", "{\"a\": null, \"b\": \"c\"}"},
        {"{[1, 2]: x}", "{[1, 2]: \"x\"}"},
        {"a:\n  b:\n    - c\n    - d: e\n", "{\"a\": {\"b\": [\"c\", {\"d\": \"e\"}]}}"},
        // Duplicates are kept unless asked otherwise.
        {"a: 1\na: 2", "{\"a\": 1, \"a\": 2}"},
    });
}

// A continuation line of a plain scalar may begin with "? " as with "- ":
// the scalar goes on, and no explicit key begins inside it.
TEST(DecodeCollections, PlainContinuationLines) {
    run_table({
        {"- a\n  ? c\n", "[\"a ? c\"]"},
        {"k: a\n  ? c\n", "{\"k\": \"a ? c\"}"},
        {"a\n? c\n", "\"a ? c\""},
        {"--- a\n? c\n--- b\n", "\"a ? c\"\n\"b\""},
        {"- a\n  ? c\n- b\n", "[\"a ? c\", \"b\"]"},
        {"[a\n? c]", "[\"a ? c\"]"},
        {"{a\n? c: d}", "{\"a ? c\": \"d\"}"},
        {"k: a\n? c\n", "{\"k\": \"a\", \"c\": null}"},
        {"k: a\n  ? c\n  d: e\n", "a block collection cannot be a mapping key at line 3, column 4"},
    });
}

// One flow entry holds one ":" at most, and a "?" only as its first token.
TEST(DecodeCollections, FlowEntryIndicators) {
    run_table({
        {"{[k]::}", "missing ',' between flow collection entries at line 1, column 6"},
        {"[[k]::]", "missing ',' between flow collection entries at line 1, column 6"},
        {"{a: b: c}", "missing ',' between flow collection entries at line 1, column 6"},
        {"{a: ? b}", "missing ',' between flow collection entries at line 1, column 5"},
        {"[\"a\" ? b]", "missing ',' between flow collection entries at line 1, column 6"},
        {"{a::}", "{\"a:\": null}"},
        {"{[k]: :x, \"q\"::y}", "{[\"k\"]: \":x\", \"q\": \":y\"}"},
        {"{:, ? , a}", "{null: null, null: null, \"a\": null}"},
        {"[a: [b: c], ? d : e]", "[{\"a\": [{\"b\": \"c\"}]}, {\"d\": \"e\"}]"},
    });
}

TEST(DecodeCollections, ComplexKeys) {
    DecodeOptions reject{.reject_complex = true};
    run_table(
        {
            {"? - a\n: b", "complex mapping key (a sequence used as a key) at line 1, column 1"},
            {"[[a]: b]", "complex mapping key (a sequence used as a key) at line 1, column 2"},
            {"{{a: 1}: b}", "complex mapping key (a mapping used as a key) at line 1, column 2"},
            {"[{a: 1}: b]", "complex mapping key (a mapping used as a key) at line 1, column 2"},
            // A tagged collection is not a complex key.
            {"? !t [a]\n: b", "{!t [\"a\"]: \"b\"}"},
            {"a: [1]", "{\"a\": [1]}"},
        },
        reject);
}

TEST(DecodeCollections, DuplicateKeys) {
    DecodeOptions warn{.dup_warn = true};
    DecodeOptions error{.dup_error = true};
    DecodeOptions both{.dup_error = true, .dup_warn = true};
    run_table(
        {
            {"a: 1\na: 2",
             "{\"a\": 1, \"a\": 2}\nwarning: duplicate mapping key 'a' at line 2, column 1; keeping the last value"},
            {"'1': x\n1: y", "{\"1\": \"x\", 1: \"y\"}"},
            {"x: {a: 1}\ny: {a: 2}", "{\"x\": {\"a\": 1}, \"y\": {\"a\": 2}}"},
        },
        warn);
    run_table(
        {
            {"a: 1\na: 2", "duplicate mapping key: a at line 2, column 1"},
            {"1: x\n1.0: y", "duplicate mapping key: Float(1.0) at line 2, column 1"},
            {"true: x\n1: y", "duplicate mapping key: Int(1) at line 2, column 1"},
            {"[1, 2]: x\n[1, 2]: y", "duplicate mapping key: Sequence([Int(1), Int(2)]) at line 2, column 1"},
            {"~: x\nnull: y", "duplicate mapping key: Null at line 2, column 1"},
            {"{a: 1, a: 2}", "duplicate mapping key: a at line 1, column 8"},
            {"<<: {a: 1}\n<<: {b: 2}", "{\"a\": 1, \"b\": 2}"},
            // Integers compare by value whatever their spelling or kind.
            {"99999999999999999999: x\n+99999999999999999999: y",
             "duplicate mapping key: BigInt(\"+99999999999999999999\") at line 2, column 1"},
            {"1e20: x\n100000000000000000000: y",
             "duplicate mapping key: BigInt(\"100000000000000000000\") at line 2, column 1"},
            {"0x10000000000000000: x\n18446744073709551616: y",
             "duplicate mapping key: BigInt(\"18446744073709551616\") at line 2, column 1"},
            {"-0.0: x\n0: y", "duplicate mapping key: Int(0) at line 2, column 1"},
            {"0.5: x\n.5: y", "duplicate mapping key: Float(0.5) at line 2, column 1"},
            // Different kinds or values that only look alike are not duplicates.
            {"1e20: x\n100000000000000000001: y", "{1.0e+20: \"x\", big:100000000000000000001: \"y\"}"},
            // A custom tag that no callback converts is no part of the key.
            {"!a 1: x\n!b 1: y", "duplicate mapping key: Tagged(\"!b\", String(\"1\")) at line 2, column 1"},
            {"[.nan]: x\n[.NaN]: y", "duplicate mapping key: Sequence([Float(NaN)]) at line 2, column 1"},
        },
        error);
    // Tags that callbacks convert are part of the key: length-prefixed, so
    // that these two keys cannot collide.
    run_table(
        {
            {"!a 1: x\n!b 1: y", "{!a \"1\": \"x\", !b \"1\": \"y\"}"},
            {"!a 1: x\n!a 1: y", "duplicate mapping key: Tagged(\"!a\", String(\"1\")) at line 2, column 1"},
            {"? !<a:s:1:b> c\n: x\n? !<a> b:s:1:c\n: y", "{!<a:s:1:b> \"c\": \"x\", !<a> \"b:s:1:c\": \"y\"}"},
        },
        DecodeOptions{.dup_error = true, .tags = TagConversions({}, true, false)});
    run_table({{"a: 1\na: 2", "duplicate mapping key: a at line 2, column 1"}}, both);
    // A mapping key becomes a tuple of (key, value) pairs: equal to the
    // sequence of those pairs.
    run_table({{"? {a: 1}\n: x\n? [[a, 1.0]]\n: y",
                "duplicate mapping key: Sequence([Sequence([String(\"a\"), Float(1.0)])]) at line 3, column 1"}},
              error);
    // Keys that become datetimes: aware ones are the same key when they are
    // the same instant, naive ones when their fields are equal; a naive and
    // an aware one, or a date and a datetime, never are.
    DecodeOptions stamps_error{.dup_error = true, .timestamps = true};
    run_table(
        {
            {"2001-12-14T21:59:43Z: a\n2001-12-14T16:59:43-05:00: b",
             "duplicate mapping key: Timestamp(DateTime { year: 2001, month: 12, day: 14, hour: 16, minute: 59, "
             "second: 43, microsecond: 0, offset_minutes: Some(-300) }) at line 2, column 1"},
            {"0001-01-01 00:30:00 +1: a\n0001-01-01 00:00:00 +00:30: b",
             "duplicate mapping key: Timestamp(DateTime { year: 1, month: 1, day: 1, hour: 0, minute: 0, second: 0, "
             "microsecond: 0, offset_minutes: Some(30) }) at line 2, column 1"},
            {"2001-12-14 21:59:43.1: a\n2001-12-14t21:59:43.100: b",
             "duplicate mapping key: Timestamp(DateTime { year: 2001, month: 12, day: 14, hour: 21, minute: 59, "
             "second: 43, microsecond: 100000, offset_minutes: None }) at line 2, column 1"},
            {"2001-12-15 00:30:00 +1: a\n2001-12-14 23:30:00 Z: b",
             "duplicate mapping key: Timestamp(DateTime { year: 2001, month: 12, day: 14, hour: 23, minute: 30, "
             "second: 0, microsecond: 0, offset_minutes: Some(0) }) at line 2, column 1"},
            {"2001-12-14 21:59:43: a\n2001-12-14 21:59:43 Z: b",
             "{ts:2001-12-14T21:59:43: \"a\", ts:2001-12-14T21:59:43+00:00: \"b\"}"},
            {"2001-12-14: a\n2001-12-14 00:00:00: b", "{ts:2001-12-14: \"a\", ts:2001-12-14T00:00:00: \"b\"}"},
            {"2001-12-14T21:59:43.000001Z: a\n2001-12-14T21:59:43Z: b",
             "{ts:2001-12-14T21:59:43.000001+00:00: \"a\", ts:2001-12-14T21:59:43+00:00: \"b\"}"},
        },
        stamps_error);
    run_table({{"2001-12-14T21:59:43Z: a\n2001-12-14T16:59:43-05:00: b",
                "{ts:2001-12-14T21:59:43+00:00: \"a\", ts:2001-12-14T16:59:43-05:00: \"b\"}\nwarning: duplicate "
                "mapping key 'Timestamp(DateTime { year: 2001, month: 12, day: 14, hour: 16, minute: 59, second: 43, "
                "microsecond: 0, offset_minutes: Some(-300) })' at line 2, column 1; keeping the last value"}},
              DecodeOptions{.timestamps = true, .dup_warn = true});
}

TEST(DecodeCollections, BlockKeysAndColons) {
    run_table({
        {"a: 1\n- b", "a block collection cannot be a mapping key at line 2, column 1"},
        {"a: 1\nb\nc: 2", "expected ':' after mapping key at line 2, column 1"},
    });
}

// No block collection begins on the line of an implicit key's ":", whatever
// the key begins with (a scalar, a property, a flow collection) and whether
// or not a node comes first: each is refused as "a: b: c" and "a: - b" are.
TEST(DecodeCollections, BlockCollectionsOnTheKeyLine) {
    run_table({
        {"a: b: c", "a block collection cannot be a mapping key at line 1, column 5"},
        {"&y a: b: c", "a block collection cannot be a mapping key at line 1, column 8"},
        {"!t a: b: c", "a block collection cannot be a mapping key at line 1, column 8"},
        {"[a]: b: c", "a block collection cannot be a mapping key at line 1, column 7"},
        {"- &y a: b: c", "a block collection cannot be a mapping key at line 1, column 10"},
        {"k: v\n&x c: d: e", "a block collection cannot be a mapping key at line 2, column 8"},
        {"a: ? b", "a block collection cannot be a mapping key at line 1, column 4"},
        {"a: : b", "a block collection cannot be a mapping key at line 1, column 4"},
        {"\"a\": ? b", "a block collection cannot be a mapping key at line 1, column 6"},
        {"[a]: : b", "a block collection cannot be a mapping key at line 1, column 6"},
        {"a: &x : b", "a block collection cannot be a mapping key at line 1, column 7"},
        {"- a: !t ? b", "a block collection cannot be a mapping key at line 1, column 9"},
        {"[a]: - b", "a block sequence cannot start on the same line as its mapping key at line 1, column 6"},
        {"&y a: - b", "a block sequence cannot start on the same line as its mapping key at line 1, column 7"},
        // An empty key is an implicit key too.
        {": b: c", "a block collection cannot be a mapping key at line 1, column 3"},
        {": - b", "a block collection cannot be a mapping key at line 1, column 3"},
        {"- : b: c", "a block collection cannot be a mapping key at line 1, column 5"},
    });
    // A later line, or an explicit key's ":", may hold one.
    run_table({
        {"&y a:\n  b: c", "{\"a\": {\"b\": \"c\"}}"},
        {"[a]:\n- b", "{[\"a\"]: [\"b\"]}"},
        {"a: &x\n  ? b\n", "{\"a\": {\"b\": null}}"},
        {"? a\n: b: c", "{\"a\": {\"b\": \"c\"}}"},
        {": b\n: c", "{null: \"b\", null: \"c\"}"},
        {"? a\n: ? b", "{\"a\": {\"b\": null}}"},
        {"&y a: b\n&x {c: d}: [e]", "{\"a\": \"b\", {\"c\": \"d\"}: [\"e\"]}"},
    });
}

// An entry of a block mapping that lacks its ":" is refused at its first
// event (property or node), whatever that is: it is never a key with a null
// value, nor the value of a "?" key before it.
TEST(DecodeCollections, EntriesWithoutColon) {
    run_table({
        {"a: 1\n!t b\n", "expected ':' after mapping key at line 2, column 1"},
        {"a: 1\n&x b\n", "expected ':' after mapping key at line 2, column 1"},
        {"a: 1\n!t\n", "expected ':' after mapping key at line 2, column 1"},
        {"a: 1\n&x\n", "expected ':' after mapping key at line 2, column 1"},
        {"a: 1\n!t\nb: 2\n", "expected ':' after mapping key at line 2, column 1"},
        {"a: 1\n!t\n---\nb: 2\n", "expected ':' after mapping key at line 2, column 1"},
        // A ":" right after a tag or an anchor is part of its name.
        {"a: 1\n!!str: 2\n", "expected ':' after mapping key at line 2, column 1"},
        {"a: 1\n&x: 2\n", "expected ':' after mapping key at line 2, column 1"},
        {"a: &x 1\n*x\n", "expected ':' after mapping key at line 2, column 1"},
        {"a: 1\n[x]\n", "expected ':' after mapping key at line 2, column 1"},
        {"a: 1\n{x: 1}\n", "expected ':' after mapping key at line 2, column 1"},
        {"a: 1\n!t [x]\n", "expected ':' after mapping key at line 2, column 1"},
        {"a:\n  b: 1\n  &x\nc: 2\n", "expected ':' after mapping key at line 3, column 3"},
        {"- a: 1\n  [x]\n", "expected ':' after mapping key at line 2, column 3"},
        // After "? key" only a ":" opens a value; the next line is an entry.
        {"? a\nb\n", "expected ':' after mapping key at line 2, column 1"},
        {"? a\n!t b\n", "expected ':' after mapping key at line 2, column 1"},
        {"? a\n[x]\n", "expected ':' after mapping key at line 2, column 1"},
        {"? a\n- b\n", "a block collection cannot be a mapping key at line 2, column 1"},
        // An implicit key is one node: one more before the ":" is refused.
        {"[k]:: \n", "expected ':' after mapping key at line 1, column 1"},
        {"[k] :: \n", "expected ':' after mapping key at line 1, column 1"},
    });
    // The entries that may stand without a ":" or before one.
    run_table({
        {"? a\n? !t b\n: 1\n", "{\"a\": null, !t \"b\": 1}"},
        {": v\n", "{null: \"v\"}"},
        {"a: 1\n!t b: 2\n&x c: 3\n*x : 4\n", "{\"a\": 1, !t \"b\": 2, \"c\": 3, \"c\": 4}"},
        {"[x]: 1\n{y: 2}: 3\n", "{[\"x\"]: 1, {\"y\": 2}: 3}"},
        {"!t : 1\n&e : 2\n", "{!t \"\": 1, null: 2}"},
        {"{a, !t b, &x }", "{\"a\": null, !t \"b\": null, null: null}"},
        // Properties on their own line belong to the block node below them.
        {"a:\n  !t\n  b: 1\n", "{\"a\": !t {\"b\": 1}}"},
        {"a: !t\n  b: 1\n", "{\"a\": !t {\"b\": 1}}"},
        {"a:\n  &x\n  - b\nc: *x\n", "{\"a\": [\"b\"], \"c\": [\"b\"]}"},
        {"!t\n&x\nk: v\n", "!t {\"k\": \"v\"}"},
    });
}

// A node on a later line than its ":", its "?" or the "-" of an indentless
// sequence stands right of the mapping's column: a node at that column
// begins the mapping's next entry, a key whose ":" follows on its line, so
// it is refused there, at its first event (properties included), never read
// as the value, the key's content or the item. Only "- " may stand there.
TEST(DecodeCollections, NodesAtTheirMappingsColumn) {
    run_table({
        {"a:\nb\n", "expected ':' after mapping key at line 2, column 1"},
        {"? a\n:\nb\n", "expected ':' after mapping key at line 3, column 1"},
        {"?\nx\n", "expected ':' after mapping key at line 2, column 1"},
        {"? \n: \nx\n", "expected ':' after mapping key at line 3, column 1"},
        {": \nx\n", "expected ':' after mapping key at line 2, column 1"},
        {"k:\n  ?\n  x\n", "expected ':' after mapping key at line 3, column 3"},
        {"- ?\n  x\n", "expected ':' after mapping key at line 2, column 3"},
        {"- a:\n  b\n", "expected ':' after mapping key at line 2, column 3"},
        {"a:\n  b:\n  c\n", "expected ':' after mapping key at line 3, column 3"},
        {"a:\n# c\n\n\"b\"\n", "expected ':' after mapping key at line 4, column 1"},
        {"a:\n[x]\n", "expected ':' after mapping key at line 2, column 1"},
        {"a: &x 1\nb:\n*x\n", "expected ':' after mapping key at line 3, column 1"},
        {"a:\n|\n x\n", "expected ':' after mapping key at line 2, column 1"},
        {"?\n>\n x\n: 1\n", "expected ':' after mapping key at line 2, column 1"},
        // Properties on the indicator's line, the node below them.
        {"a: &x\nb\n", "expected ':' after mapping key at line 2, column 1"},
        {"? !t\nb\n", "expected ':' after mapping key at line 2, column 1"},
        {"a: &x\n  !t\nb\n", "expected ':' after mapping key at line 3, column 1"},
        // The items of an indentless sequence, whose dashes stand there.
        {"a:\n-\nb\n", "expected ':' after mapping key at line 3, column 1"},
        {"?\n- &x\n[b]\n", "expected ':' after mapping key at line 3, column 1"},
        // An implicit key's ":" follows on its line, not on a later one.
        {"a: 1\nb\n# c\n: 2\n", "expected ':' after mapping key at line 2, column 1"},
        {"a: 1\n\"b\"\n\n: 2\n", "expected ':' after mapping key at line 2, column 1"},
        {"a: 1\n&x\n: 2\n", "expected ':' after mapping key at line 2, column 1"},
    });
    run_table({
        {"a:\n- b\n", "{\"a\": [\"b\"]}"},
        {"a: &x\n- b\nc: *x\n", "{\"a\": [\"b\"], \"c\": [\"b\"]}"},
        {"? x\n:\n- y\n", "{\"x\": [\"y\"]}"},
        {"a:\n-\n  b\n", "{\"a\": [\"b\"]}"},
        {"a:\n # c\n b\n", "{\"a\": \"b\"}"},
        {"?\n  x\n: 1\n", "{\"x\": 1}"},
        {"a:\n |\n  x\n", "{\"a\": \"x\\n\"}"},
        {"? \n:\n", "{null: null}"},
        // Properties alone on the line before a block mapping are its own.
        {"&x\n: 2\n", "{null: 2}"},
        {"- \n  : 2\n", "[{null: 2}]"},
    });
}

// A block sequence holds "- " entries only: a node after a whole item,
// indented past the dashes, is no second item of the same dash.
TEST(DecodeCollections, ContentAfterBlockSequenceItem) {
    run_table({
        {"- [a]\n  b: c\n", "unexpected content after a block sequence item at line 2, column 3"},
        {"- a\n  # c\n  - b\n", "unexpected content after a block sequence item at line 3, column 3"},
        {"- b\n  # c\n  : 2\n", "unexpected content after a block sequence item at line 3, column 3"},
        {"k:\n  - {a: 1}\n    !t b: 2\n", "unexpected content after a block sequence item at line 3, column 5"},
    });
    run_table({
        {"- a\n- \n  b\n", "[\"a\", \"b\"]"},
        {"- a\n  # c\n- b\n", "[\"a\", \"b\"]"},
    });
}

}  // namespace
}  // namespace ostrel
