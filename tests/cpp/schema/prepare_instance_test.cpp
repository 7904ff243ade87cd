// The validation copy: alias binding and expansion limits, merge keys, and
// the plain values validation compares.

#include <gtest/gtest.h>

#include <string>

#include "schema/instance_values.hpp"
#include "schema/merge_for_validation.hpp"
#include "schema/validation_copy.hpp"
#include "test_trees.hpp"

namespace ostrel {
namespace {

using test::all_findings;
using test::first_finding;
using test::flow;

// The copy as JSON-like text: scalars as written, "~" for Null nodes.
std::string render(const InstanceNode& node) {
    switch (node.kind) {
        case InstanceKind::Scalar: return std::string(node.text);
        case InstanceKind::Null: return "~";
        case InstanceKind::Sequence: {
            std::string out = "[";
            for (const InstanceNode& item : node.children) out += (out.size() > 1 ? ", " : "") + render(item);
            return out + "]";
        }
        case InstanceKind::Mapping: {
            std::string out = "{";
            for (std::size_t i = 0; i < node.pair_count(); ++i)
                out += (i ? ", " : "") + render(node.key(i)) + ": " + render(node.value(i));
            return out + "}";
        }
    }
    return "?";
}

struct Prepared {
    YamlNode document;
    std::expected<InstanceNode, ExpansionLimit> copy;
};

// `beyond`: nodes the copy may make beyond the document's own.
Prepared prepare(std::string_view yaml, ResolverMode mode = ResolverMode::Yaml12Core,
                 std::uint32_t beyond = kAliasCopyBudget) {
    Prepared p{flow(yaml), {}};
    p.copy = expand_aliases_for_validation(p.document, beyond);
    if (p.copy) resolve_merge_keys_for_validation(*p.copy, mode);
    return p;
}

std::string copied(std::string_view yaml, ResolverMode mode = ResolverMode::Yaml12Core) {
    Prepared p = prepare(yaml, mode);
    return p.copy ? render(*p.copy) : "(too large)";
}

TEST(PrepareInstance, AliasesBindToTheNearestPrecedingDefinition) {
    EXPECT_EQ(copied("{p: &x 80, q: &x 99999, port: *x}"), "{p: 80, q: 99999, port: 99999}");
    // An alias inside an anchored node keeps its own binding when copied.
    EXPECT_EQ(copied("{a: &x 1, b: &y [*x], c: &x 2, d: *y, e: *x}"), "{a: 1, b: [1], c: 2, d: [1], e: 2}");
    // A definition serves the aliases after its end, not those inside it.
    EXPECT_EQ(copied("{a: &a 1, b: &a [*a], c: *a}"), "{a: 1, b: [1], c: [1]}");
    EXPECT_TRUE(prepare("{a: &a 1, b: &a [*a, {k: *a}], c: *a}").copy.has_value());
    // A name defined only later, or never, gives a Null node, not a cut copy.
    Prepared p = prepare("{a: *x, b: &x 1}");
    ASSERT_TRUE(p.copy.has_value());
    EXPECT_EQ(render(*p.copy), "{a: ~, b: 1}");
    EXPECT_EQ(first_finding("{p: &x 80, q: &x 99999, port: *x}", R"({"properties": {"port": {"maximum": 1000}}})"),
              "value 99999 is greater than maximum 1000 | $.port | 1:31");
}

TEST(PrepareInstance, FindingsInsideAliasCopies) {
    // The copied top node stands at the alias, the nodes inside it at the
    // definition.
    EXPECT_EQ(all_findings("{a: &x {n: q}, b: *x}", R"({"properties": {"b": {"type": "array",
                                  "properties": {"n": {"type": "integer"}}}}})"),
              "expected type array, found object | $.b | 1:19\n"
              "expected type integer, found string | $.b.n | 1:12\n");
}

// A chain of `links` aliases, each inside the next definition.
std::string alias_chain(int links) {
    std::string text = "{a0: &a0 v";
    for (int i = 1; i <= links; ++i)
        text += ", a" + std::to_string(i) + ": &a" + std::to_string(i) + " [*a" + std::to_string(i - 1) + "]";
    return text + ", top: *a" + std::to_string(links) + "}";
}

TEST(PrepareInstance, AliasDepthAndNodeBudget) {
    // "top" expands 100 nested aliases: the limit. One more fails the copy.
    EXPECT_TRUE(prepare(alias_chain(99)).copy.has_value());
    EXPECT_EQ(prepare(alias_chain(100)).copy, std::unexpected(ExpansionLimit::Hops));
    // A failed copy is not validated: one finding at the root instead.
    EXPECT_EQ(all_findings(alias_chain(100), R"({"maximum": 1})"), "alias expansion too large to validate | $ | 1:1\n");
    EXPECT_EQ(first_finding(alias_chain(99), "false"), "value is not allowed (schema is false) | $ | 1:1");

    // The document's own nodes cost nothing: without aliases no budget is
    // too small.
    EXPECT_EQ(copied("[1, 2, [3, 4], 5]"), "[1, 2, [3, 4], 5]");
    EXPECT_TRUE(prepare("[1, 2, [3, 4], 5]", ResolverMode::Yaml12Core, 0).copy.has_value());
    // Each node an alias brings in costs one unit: *a brings the sequence
    // and its item.
    EXPECT_EQ(prepare("{a: &a [1], b: *a}", ResolverMode::Yaml12Core, 1).copy, std::unexpected(ExpansionLimit::Budget));
    EXPECT_TRUE(prepare("{a: &a [1], b: *a}", ResolverMode::Yaml12Core, 2).copy.has_value());
}

TEST(PrepareInstance, BillionLaughsIsRefusedNotValidated) {
    std::string text = "{a0: &a0 [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]";
    for (int i = 1; i <= 8; ++i) {
        std::string prev = "*a" + std::to_string(i - 1);
        text += ", a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + prev;
        for (int k = 1; k < 10; ++k) text += ", " + prev;
        text += "]";
    }
    text += ", port: 99999}";
    EXPECT_EQ(first_finding(text, R"({"properties": {"port": {"maximum": 1000}}})"),
              "alias expansion too large to validate | $ | 1:1");
}

TEST(PrepareInstance, MergeKeys) {
    // Explicit keys win; the first source wins over the second.
    EXPECT_EQ(copied("{a: 1, <<: {a: 2, b: 3}}"), "{a: 1, b: 3}");
    EXPECT_EQ(copied("{<<: {a: 2, b: 3}, a: 1}"), "{a: 1, b: 3}");
    EXPECT_EQ(copied("{<<: {a: 1}, <<: {a: 2, b: 3}}"), "{a: 1, b: 3}");
    EXPECT_EQ(copied("{<<: [{a: 1}, {a: 2, b: 2}]}"), "{a: 1, b: 2}");
    // What cannot be merged stays under "<<" after that source's pairs.
    EXPECT_EQ(copied("{<<: [{a: 1}, {b: 2}, s], c: 3}"), "{c: 3, a: 1, b: 2, <<: [s]}");
    EXPECT_EQ(copied("{<<: s, <<: {a: 1}}"), "{<<: s, a: 1}");
    // Null sources, empty or written, merge nothing, as for every reader.
    EXPECT_EQ(copied("{<<: , <<: [null, [{a: 1}, t]], <<: ~}"), "{a: 1, <<: [[t]]}");
    EXPECT_EQ(copied("{<<: '~'}"), "{<<: ~}");
    EXPECT_EQ(copied("{a: &m {x: 1}, b: {<<: *m, y: 2}}"), "{a: {x: 1}, b: {y: 2, x: 1}}");
    // Which keys are merge keys.
    EXPECT_EQ(copied("{!!str <<: {a: 1}}"), "{<<: {a: 1}}");
    EXPECT_EQ(copied("{'<<': {a: 1}}"), "{<<: {a: 1}}");
    EXPECT_EQ(copied("{!!merge x: {a: 1}}"), "{a: 1}");
    const std::string long_form = "tag:yaml.org,2002:merge";
    EXPECT_TRUE(is_merge_key_node(InstanceNode::scalar_at({}, "x", ScalarStyle::DoubleQuoted, &long_form)));
    EXPECT_TRUE(is_merge_key_node(InstanceNode::null_at({})) == false);
    // What cannot merge goes under one "<<" key; a "<<" key written as such
    // keeps its value.
    EXPECT_EQ(copied("{<<: s, <<: [t, {a: 1}]}"), "{<<: [s, t], a: 1}");
    EXPECT_EQ(copied("{<<: [s], <<: [[t]]}"), "{<<: [s, [t]]}");
    EXPECT_EQ(copied("{<<: s, '<<': q, <<: t}"), "{<<: q}");
    EXPECT_EQ(copied("{<<: [{'<<': q}, s]}"), "{<<: q}");
    // Keys are the same key as in the dict a reader makes: 1, 1.0 and true
    // are one key, 1 and "1" two; under YAML 1.2 yes and "yes" are one
    // string, under 1.1 yes is a bool. A key written twice keeps its first
    // place and its last value, in the mapping and in a source; NaN keys
    // equal nothing; tags a reader drops are no part of a key.
    EXPECT_EQ(copied("{1: a, <<: {1.0: b, true: c, 2: d}}"), "{1: a, 2: d}");
    EXPECT_EQ(copied("{a: 1, b: 2, a: 3, <<: {}}"), "{a: 3, b: 2}");
    EXPECT_EQ(copied("{<<: [{a: 1, b: 2, a: 3}, {a: 4}]}"), "{a: 3, b: 2}");
    EXPECT_EQ(copied("{.nan: 1, <<: {.nan: 2, x: 3}, .nan: 4}"), "{.nan: 1, .nan: 4, .nan: 2, x: 3}");
    EXPECT_EQ(copied("{<<: {a: 1}, !custom a: 2}"), "{a: 2}");
    EXPECT_EQ(copied("{1: a, <<: {\"1\": b}}"), "{1: a, 1: b}");
    EXPECT_EQ(copied("{yes: a, <<: {\"yes\": b}}"), "{yes: a}");
    EXPECT_EQ(copied("{yes: a, <<: {\"yes\": b}}", ResolverMode::Yaml11), "{yes: a, yes: b}");
    // Keys read as the load reads them: in the PyYAML-compatible mode, "y"
    // and "1e3" are strings and a plain date is a date.
    EXPECT_EQ(copied("{y: a, <<: {\"y\": b}}", ResolverMode::Yaml11), "{y: a, y: b}");
    EXPECT_EQ(copied("{y: a, <<: {\"y\": b}}", ResolverMode::PyYamlCompat), "{y: a}");
    EXPECT_EQ(copied("{1e3: a, <<: {1000: b}}", ResolverMode::Yaml11), "{1e3: a}");
    EXPECT_EQ(copied("{1e3: a, <<: {1000: b}}", ResolverMode::PyYamlCompat), "{1e3: a, 1000: b}");
    EXPECT_EQ(copied("{2001-12-14: a, <<: {\"2001-12-14\": b}}", ResolverMode::Yaml11), "{2001-12-14: a}");
    EXPECT_EQ(copied("{2001-12-14: a, <<: {\"2001-12-14\": b}}", ResolverMode::PyYamlCompat),
              "{2001-12-14: a, 2001-12-14: b}");
    EXPECT_EQ(copied("{0x10: a, <<: {16: b}}"), "{0x10: a}");
    // Inside sequences, yes; inside keys, no.
    EXPECT_EQ(copied("[{<<: {a: 1}}]"), "[{a: 1}]");
    EXPECT_EQ(copied("{{<<: {a: 1}}: v}"), "{{<<: {a: 1}}: v}");
    // The validator sees the merged pairs.
    EXPECT_EQ(first_finding("{base: &b {port: x}, svc: {<<: *b}}",
                            R"({"properties": {"svc": {"properties": {"port": {"type": "integer"}}}}})"),
              "expected type integer, found string | $.svc.port | 1:18");
}

TEST(PrepareInstance, NodeValues) {
    Prepared p = prepare(
        "[1, '1', 0x1F, 1_000, yes, ~, '', 1.5, 2001-01-01, 0o777777777777777777777777, {a: [b]}, true, 1.0, .nan]");
    ASSERT_TRUE(p.copy.has_value());
    const auto& items = p.copy->children;
    NanNodeNumbers nans;
    auto key = [&](std::size_t i, ResolverMode mode = ResolverMode::Yaml12Core) {
        return canonical_node_key(items[i], mode, nans);
    };
    EXPECT_EQ(key(0), "n:1;");
    EXPECT_EQ(key(1), "5:1:1");
    EXPECT_EQ(key(2), "n:31;");
    EXPECT_EQ(key(3), "5:5:1_000");
    EXPECT_EQ(key(3, ResolverMode::Yaml11), "n:1000;");
    EXPECT_EQ(key(4), "5:3:yes");
    EXPECT_EQ(key(4, ResolverMode::Yaml11), "n:1;");
    EXPECT_EQ(key(5), "0");
    EXPECT_EQ(key(6), "5:0:");
    EXPECT_EQ(key(7), "f:1.5;");
    EXPECT_EQ(key(8), "5:10:2001-01-01");
    EXPECT_EQ(key(9), "n:4722366482869645213695;");
    EXPECT_EQ(key(10), "7:1:7:2:5:1:a7:1:5:1:b");
    EXPECT_EQ(key(11), key(0));
    EXPECT_EQ(key(12), key(0));
    // A NaN is one key with the copies of its own node only.
    EXPECT_EQ(key(13), key(13));
    EXPECT_NE(key(13), std::nullopt);
}

TEST(PrepareInstance, NanKeysAreOneKeyWithTheCopiesOfTheirNode) {
    EXPECT_EQ(copied("{n: &n .nan, m: {<<: {*n : 1}, *n : 2}}"), "{n: .nan, m: {.nan: 2}}");
    EXPECT_EQ(copied("{m: &m {.nan: 9}, <<: [*m, *m]}"), "{m: {.nan: 9}, .nan: 9}");
    EXPECT_EQ(copied("{<<: [{.nan: 1}, {.nan: 2}]}"), "{.nan: 1, .nan: 2}");
}

}  // namespace
}  // namespace ostrel
