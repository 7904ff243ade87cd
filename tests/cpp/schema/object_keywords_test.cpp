// Object keywords: which pairs take part, in which order findings come, and
// where they are reported.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_trees.hpp"

namespace ostrel {
namespace {

using test::all_findings;
using test::first_finding;

struct Case {
    const char* yaml;
    const char* schema;
    const char* expected;
};

void run_table(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(first_finding(c.yaml, c.schema), c.expected) << "yaml: " << c.yaml << "\nschema: " << c.schema;
}

TEST(ObjectKeywords, RequiredAndProperties) {
    run_table({
        {"{\"a\": 1}", R"({"required": ["a"]})", "ok"},
        {"{a: 1}", R"({"required": ["a"]})", "ok"},
        {"{[a]: 1}", R"({"required": ["a"]})", "missing required property 'a' | $ | 1:1"},
        {"{a: 1}", R"({"required": [5, "b"]})", "missing required property 'b' | $ | 1:1"},
        {"{a: 1}", R"({"required": "b"})", "ok"},
        {"[1]", R"({"required": ["b"]})", "ok"},
        // Key texts, not resolved values: the plain 1 is the name "1".
        {"{1: x}", R"({"properties": {"1": {"type": "integer"}}})", "expected type integer, found string | $.1 | 1:5"},
        {"{a: 1, a: x}", R"({"properties": {"a": {"type": "integer"}}})",
         "expected type integer, found string | $.a | 1:11"},
        {"{a: 1}", R"({"properties": {"a": {"type": "string"}, "a": {}}})",
         "expected type string, found integer | $.a | 1:5"},
        {"{a: {b: {c: x}}}", R"({"properties": {"a": {"properties": {"b": {"properties": {"c": false}}}}}})",
         "value is not allowed (schema is false) | $.a.b.c | 1:13"},
        // More names than a scan is worth: the first pair of a name still
        // wins, and findings keep the order of `required`.
        {"{a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, i: x, j: 10}",
         R"({"properties": {"a": {}, "b": {}, "c": {}, "d": {}, "e": {}, "f": {}, "g": {}, "h": {},
                            "i": {"type": "integer"}, "i": {}, "j": {}}})",
         "expected type integer, found string | $.i | 1:53"},
        {"{a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, i: 9, j: 10}",
         R"({"required": ["j", "a", "z", "b", "y"]})", "missing required property 'z' | $ | 1:1"},
        {"{a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, i: 9, j: 10}",
         R"({"required": ["j", "i", "h", "g", "f", "e", "d", "c", "b", "a", "a", "j", "z"]})",
         "missing required property 'z' | $ | 1:1"},
        {"{a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, i: 9, j: 10, 11: 11}",
         R"({"required": ["11", "a"], "properties": {"a": {}, "b": {}, "c": {}, "d": {}, "e": {}, "f": {}, "g": {},
                                                      "h": {}, "i": {}}, "additionalProperties": false})",
         "additional property 'j' is not allowed | $.j | 1:59"},
        // Keys go into paths as they are.
        {"{\"a.b[0]\": 1}", R"({"additionalProperties": false})",
         "additional property 'a.b[0]' is not allowed | $.a.b[0] | 1:12"},
    });
}

TEST(ObjectKeywords, PatternAndAdditionalProperties) {
    run_table({
        {"{x1: 1, y: 2}", R"({"patternProperties": {"^x": {}}, "additionalProperties": false})",
         "additional property 'y' is not allowed | $.y | 1:12"},
        {"{axb: 1}", R"({"patternProperties": {"x": false}})", "value is not allowed (schema is false) | $.axb | 1:7"},
        {"{axb: 1}", R"({"patternProperties": {"^x$": false}})", "ok"},
        // A bad pattern is reported for every object checked, empty ones too,
        // and takes no part in matching.
        {"{}", R"({"patternProperties": {"(": {}}})", "schema has an invalid regex pattern /(/ | $ | 1:1"},
        {"{a: 1}", R"({"patternProperties": {"(": {}}, "additionalProperties": {"type": "string"}})",
         "schema has an invalid regex pattern /(/ | $ | 1:1"},
        {"{a: 1}", R"({"additionalProperties": true})", "ok"},
        {"{a: 1}", R"({"additionalProperties": 0})", "ok"},
        {"{a: 1}", R"({"additionalProperties": {"type": "string"}})",
         "expected type string, found integer | $.a | 1:5"},
        {"[1]", R"({"additionalProperties": false})", "ok"},
    });
    // A pair is checked by its property schema and by every matching pattern.
    EXPECT_EQ(all_findings("{ab: 5}", R"({"properties": {"ab": {"maximum": 1}},
                                         "patternProperties": {"a": {"maximum": 2}, "b": {"maximum": 3}}})"),
              "value 5 is greater than maximum 1 | $.ab | 1:6\n"
              "value 5 is greater than maximum 2 | $.ab | 1:6\n"
              "value 5 is greater than maximum 3 | $.ab | 1:6\n");
    EXPECT_EQ(all_findings("{a: [], b: {}}", R"j({"patternProperties": {"(": {}, ")": {}}})j"),
              "schema has an invalid regex pattern /(/ | $ | 1:1\n"
              "schema has an invalid regex pattern /)/ | $ | 1:1\n");
}

TEST(ObjectKeywords, PropertyCounts) {
    run_table({
        {"{}", R"({"minProperties": 1})", "object has fewer than minProperties 1 | $ | 1:1"},
        {"{a: 1}", R"({"maxProperties": 0.0})", "object has more than maxProperties 0 | $ | 1:1"},
        {"{}", R"({"maxProperties": -1})", "object has more than maxProperties -1 | $ | 1:1"},
        {"{a: 1}", R"({"maxProperties": 0.5})", "ok"},
        // A complex key counts as a property here and nowhere else.
        {"{[1]: 2}", R"({"minProperties": 1, "additionalProperties": false, "propertyNames": false})", "ok"},
    });
}

TEST(ObjectKeywords, PropertyNames) {
    run_table({
        {"{1: a, true: b, null: c}", R"({"propertyNames": {"type": "string"}})", "ok"},
        {"{abcd: 1}", R"({"propertyNames": {"maxLength": 3}})", "string is longer than maxLength 3 | $.abcd | 1:2"},
        {"{}", R"({"propertyNames": false})", "ok"},
        {"{a: 1}", R"({"propertyNames": false})", "value is not allowed (schema is false) | $.a | 1:2"},
        {"{b: 1}", R"({"propertyNames": {"enum": ["a"]}})", "value is not one of the allowed enum values | $.b | 1:2"},
    });
}

TEST(ObjectKeywords, Dependencies) {
    run_table({
        {"{a: 1, b: 2}", R"({"dependencies": {"a": ["b", "c"]}})",
         "property 'a' requires 'c' to also be present | $ | 1:1"},
        {"{b: 2}", R"({"dependencies": {"a": ["c"]}})", "ok"},
        {"{a: 1}", R"({"dependencies": {"a": {"required": ["z"]}}})", "missing required property 'z' | $ | 1:1"},
        {"{a: 1}", R"({"dependencies": {"a": false}})", "value is not allowed (schema is false) | $ | 1:1"},
        {"{a: 1}", R"({"dependencies": {"a": true, "b": false}})", "ok"},
        {"{a: 1}", R"({"dependencies": {"a": 5}})", "ok"},
        {"{a: 1}", R"({"dependencies": ["a"]})", "ok"},
        // A large object: names looked up in a set of its keys.
        {"{a: 1, b: 2, c: 3, d: 4, e: 5, f: 6, g: 7, h: 8, i: 9}",
         R"({"dependencies": {"z": ["q"], "i": ["a", "i", "y"], "a": {"required": ["x"]}}})",
         "property 'i' requires 'y' to also be present | $ | 1:1"},
    });
}

TEST(ObjectKeywords, RefDepthRestartsForEachProperty) {
    // A chain of 100 references per property value: within the 128 hops on
    // each instance, though the chains add up to more.
    std::string definitions;
    for (int i = 0; i < 100; ++i)
        definitions += "\"d" + std::to_string(i) + "\": {\"$ref\": \"#/definitions/d" + std::to_string(i + 1) + "\"},";
    definitions += "\"d100\": {\"type\": \"integer\"}";
    const std::string schema =
        R"({"definitions": {)" + definitions + R"(}, "additionalProperties": {"$ref": "#/definitions/d0"}})";
    EXPECT_EQ(first_finding("{a: 1, b: 2, c: x}", schema), "expected type integer, found string | $.c | 1:17");
    // On one instance the hops add up across combinators.
    const std::string twice = R"({"definitions": {)" + definitions +
                              R"(}, "allOf": [{"$ref": "#/definitions/d0"}, {"$ref": "#/definitions/d0"}]})";
    EXPECT_EQ(first_finding("1", twice), "ok");
}

}  // namespace
}  // namespace ostrel
