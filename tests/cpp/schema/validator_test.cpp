// The validator's keywords, one table per group: instance (flow YAML),
// schema (JSON), and the first finding as "message | path | line:column"
// (1-based) or "ok".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_trees.hpp"

namespace ostrel {
namespace {

using test::all_findings;
using test::first_finding;

// One table row holds the instance text, the schema text and the expected first finding. mode
// picks the scalar resolution rules and defaults to YAML 1.2 core.
struct Case {
    const char* yaml;
    const char* schema;
    const char* expected;
    ResolverMode mode = ResolverMode::Yaml12Core;
};

// Runs every row through first_finding. Rows have no names, so a failure prints both inputs.
void run_table(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(first_finding(c.yaml, c.schema, c.mode), c.expected)
            << "yaml: " << c.yaml << "\nschema: " << c.schema;
}

// Columns are 1-based positions of the offending node in the flow text. In "{port: 99999}" the
// value starts after "{port: ", at column 8, and in "{a: 1}" the 1 sits at column 5.
TEST(Validator, SchemaKindsAndRefs) {
    // A non-object schema other than false, such as 5, accepts the value, and title and format are
    // passed over. "+1" reaches allOf's second entry, while "-1", "", "+" and 4294967296 do not
    // resolve. Nor do another document, an empty $ref, "#x" or an index into a string
    // ("#/type/0"). An unresolvable $ref is itself a finding at the instance node.
    run_table({
        {"{a: 1}", "true", "ok"},
        {"{a: 1}", "{\"title\": \"x\", \"format\": \"date\"}", "ok"},
        {"{a: 1}", "false", "value is not allowed (schema is false) | $ | 1:1"},
        {"{a: 1}", "5", "ok"},
        // References resolve from the root, also from a nested schema.
        {"{port: 99999}",
         R"({"definitions": {"port": {"maximum": 65535}},
             "properties": {"port": {"$ref": "#/definitions/port"}}})",
         "value 99999 is greater than maximum 65535 | $.port | 1:8"},
        {"{a: 1}", R"({"properties": {"a": {"$ref": "#/a~1b"}}, "a/b": {"type": "string"}})",
         "expected type string, found integer | $.a | 1:5"},
        {"{a: 1}", R"({"properties": {"a": {"$ref": "#/a~01"}}, "a~1": {"type": "string"}})",
         "expected type string, found integer | $.a | 1:5"},
        {"x", R"({"allOf": [{"$ref": "#/allOf/+1"}, {"type": "integer"}]})",
         "expected type integer, found string | $ | 1:1"},
        {"x", R"({"allOf": [{"$ref": "#/allOf/-1"}]})", "unresolvable schema $ref '#/allOf/-1' | $ | 1:1"},
        {"x", R"({"allOf": [{"$ref": "#/allOf/"}]})", "unresolvable schema $ref '#/allOf/' | $ | 1:1"},
        {"x", R"({"allOf": [{"$ref": "#/allOf/+"}]})", "unresolvable schema $ref '#/allOf/+' | $ | 1:1"},
        {"x", R"({"allOf": [{"$ref": "#/allOf/4294967296"}]})",
         "unresolvable schema $ref '#/allOf/4294967296' | $ | 1:1"},
        {"x", R"({"$ref": "other.json#/x"})", "unresolvable schema $ref 'other.json#/x' | $ | 1:1"},
        {"x", R"({"$ref": ""})", "unresolvable schema $ref '' | $ | 1:1"},
        {"x", R"({"$ref": "#x"})", "unresolvable schema $ref '#x' | $ | 1:1"},
        {"x", R"({"$ref": "#/type/0"})", "unresolvable schema $ref '#/type/0' | $ | 1:1"},
        // Percent-encoding is not decoded.
        {"x", R"({"$ref": "#/%25", "%": false})", "unresolvable schema $ref '#/%25' | $ | 1:1"},
        // "$ref" hides its siblings; a $ref that is not a string is ignored.
        {"x", R"({"$ref": "#/definitions/any", "type": "integer", "definitions": {"any": true}})", "ok"},
        {"x", R"({"$ref": 5, "type": "integer"})", "expected type integer, found string | $ | 1:1"},
        // The first pair of a name wins, in small and large mappings alike.
        {"x", R"({"definitions": {"d": {"type": "integer"}, "d": true}, "$ref": "#/definitions/d"})",
         "expected type integer, found string | $ | 1:1"},
        {"x", R"({"definitions": {"a": 1, "b": 2, "c": 3, "d": {"type": "integer"}, "e": 5, "f": 6, "g": 7, "h": 8,
                                  "i": 9, "d": true}, "$ref": "#/definitions/d"})",
         "expected type integer, found string | $ | 1:1"},
        // A cycle that consumes nothing ends when it comes round, with one
        // finding.
        {"x", R"({"$ref": "#"})", "schema $ref nesting too deep (cyclic reference?) | $ | 1:1"},
    });
    // all_findings shows the self-reference yields exactly one finding line.
    EXPECT_EQ(all_findings("x", R"({"$ref": "#"})"), "schema $ref nesting too deep (cyclic reference?) | $ | 1:1\n");
}

// Besides the resolver modes, these rows show that a float with no fraction, such as 3.0,
// satisfies "integer". So does an integer too long for 64 bits, while .inf does not.
TEST(Validator, Types) {
    // Under YAML 1.2 core "yes" stays a string, and "2001-01-01" is a string too. YAML 1.1 reads
    // "yes" and "y" as booleans, while the PyYAML-compatible mode keeps "y" a string and reads
    // "1e3", which has no dot, as a string. Non-string entries in a type list drop out of both the
    // check and the message, so [7] prints an empty name list and still fails. An unknown name
    // like "float", or a non-string type, imposes nothing. Explicit tags decide the kind.
    run_table({
        {"yes", R"({"type": "boolean"})", "expected type boolean, found string | $ | 1:1"},
        {"yes", R"({"type": "boolean"})", "ok", ResolverMode::Yaml11},
        // The PyYAML-compatible rules are narrower than YAML 1.1's.
        {"y", R"({"type": "boolean"})", "ok", ResolverMode::Yaml11},
        {"y", R"({"type": "string"})", "ok", ResolverMode::PyYamlCompat},
        {"1e3", R"({"type": "string"})", "ok", ResolverMode::PyYamlCompat},
        {"1e+3", R"({"type": "number"})", "ok", ResolverMode::Yaml11},
        {"6.8523015e+5", R"({"type": "number"})", "ok", ResolverMode::PyYamlCompat},
        {"\"5\"", R"({"type": "integer", "minimum": 10})", "expected type integer, found string | $ | 1:1"},
        {"3.0", R"({"type": "integer"})", "ok"},
        {"3.5", R"({"type": "integer"})", "expected type integer, found number | $ | 1:1"},
        {".inf", R"({"type": "integer"})", "expected type integer, found number | $ | 1:1"},
        {"12345678901234567890123", R"({"type": "integer"})", "ok"},
        {"5", R"({"type": ["string", "null"]})", "expected type string | null, found integer | $ | 1:1"},
        {"5", R"({"type": ["string", 7, "null"]})", "expected type string | null, found integer | $ | 1:1"},
        {"5", R"({"type": [7]})", "expected type , found integer | $ | 1:1"},
        {"5", R"({"type": "float"})", "ok"},
        {"5", R"({"type": 5})", "ok"},
        {"~", R"({"type": "null"})", "ok"},
        {"{a: }", R"({"properties": {"a": {"type": "null"}}})", "ok"},
        {"[]", R"({"type": "object"})", "expected type object, found array | $ | 1:1"},
        {"{}", R"({"type": "array"})", "expected type array, found object | $ | 1:1"},
        {"2001-01-01", R"({"type": "string"})", "ok"},
        {"!!str 5", R"({"type": "string"})", "ok"},
        {"!!int \"5\"", R"({"type": "integer"})", "ok"},
        {"'true'", R"({"type": "boolean"})", "expected type boolean, found string | $ | 1:1"},
    });
}

// enum and const compare numbers by value across Int, Float and BigInt. A boolean never equals 1,
// and NaN never equals itself.
TEST(Validator, EnumConstAndUniqueItems) {
    // An empty enum rejects every value, while a non-array enum is ignored. Mappings match in any
    // key order, and an extra key makes them differ. The empty string is not null. 2^53 + 1
    // differs from 9007199254740992.0 because nothing is rounded before comparing, while
    // 9007199254740994.0 equals the integer 9007199254740994. uniqueItems reports at the array
    // itself: true turns it on, and false and 1 leave duplicates alone. The Yaml11 rows compare
    // underscored and hex big integers as numbers.
    run_table({
        {"1", R"({"enum": [1.0]})", "ok"},
        {"1.0", R"({"enum": [1]})", "ok"},
        {"true", R"({"enum": [1]})", "value is not one of the allowed enum values | $ | 1:1"},
        {"x", R"({"enum": []})", "value is not one of the allowed enum values | $ | 1:1"},
        {"x", R"({"enum": "x"})", "ok"},
        {"{a: [1, x]}", R"({"const": {"a": [1.0, "x"]}})", "ok"},
        {"{b: 1, a: 2}", R"({"const": {"a": 2, "b": 1}})", "ok"},
        {"{a: 1}", R"({"const": {"a": 1, "b": 2}})", "value does not equal the required const | $ | 1:1"},
        {"null", R"({"const": null})", "ok"},
        {"\"\"", R"({"const": null})", "value does not equal the required const | $ | 1:1"},
        {".nan", R"({"enum": [NaN]})", "value is not one of the allowed enum values | $ | 1:1"},
        // Integers compare by value whatever their kind or spelling.
        {"-9223372036854775808", R"({"const": -9223372036854775808})", "ok"},
        {"+12345678901234567890", R"({"const": 12345678901234567890})", "ok"},
        {"1_234567890_1234567890", R"({"const": 12345678901234567890})", "ok", ResolverMode::Yaml11},
        {"0x1_0000_0000_0000_0000", R"({"const": 18446744073709551616})", "ok", ResolverMode::Yaml11},
        {"12345678901234567890", R"({"const": 12345678901234567891})",
         "value does not equal the required const | $ | 1:1"},
        {"[1, 1.0]", R"({"uniqueItems": true})", "array items are not unique | $ | 1:1"},
        {"[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, \"1\"]", R"({"uniqueItems": true})", "ok"},
        {"[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1.0]", R"({"uniqueItems": true})", "array items are not unique | $ | 1:1"},
        {"[-9223372036854775808, 1, 2, 3, 4, 5, 6, 7, 8, 9, \"-9223372036854775808\"]", R"({"uniqueItems": true})",
         "ok"},
        {"[{a: 1, b: 2}, 1, 2, 3, 4, 5, 6, 7, 8, 9, {b: 2, a: 1}]", R"({"uniqueItems": true})",
         "array items are not unique | $ | 1:1"},
        {"[[1, {a: 0}], 2, 3, 4, 5, 6, 7, 8, 9, 10, [1.0, {a: 0.0}]]", R"({"uniqueItems": true})",
         "array items are not unique | $ | 1:1"},
        {"[1, 1]", R"({"uniqueItems": false})", "ok"},
        {"[1, 1]", R"({"uniqueItems": 1})", "ok"},
        // Longer lists compare through hashes of the values: numbers by value,
        // true apart from 1, mappings by content in any order.
        {"[true, 2, 3, 4, 5, 6, 7, 8, 9, 1]", R"({"uniqueItems": true})", "ok"},
        // NaN equals nothing, nor does a value holding one.
        {"[.nan, .nan, .nan, .nan, .nan, .nan, .nan, .nan, .nan, [.nan], [.nan], {a: .nan}, {a: .nan}]",
         R"({"uniqueItems": true})", "ok"},
        {"[.nan, .nan, .nan, .nan, .nan, .nan, .nan, .nan, .nan, [.nan], [1], {a: .nan}, [1.0]]",
         R"({"uniqueItems": true})", "array items are not unique | $ | 1:1"},
        // An integer equals a float of exactly its value only.
        {"9007199254740993", R"({"const": 9007199254740992.0})", "value does not equal the required const | $ | 1:1"},
        {"9007199254740992", R"({"const": 9007199254740992.0})", "ok"},
        {"[9007199254740993, 9007199254740992.0, 9007199254740994, 9007199254740995, 4, 5, 6, 7, 8]",
         R"({"uniqueItems": true})", "ok"},
        {"[9007199254740993, 9007199254740992.0, 9007199254740994, 9007199254740995, 4, 5, 6, 7, 9007199254740994.0]",
         R"({"uniqueItems": true})", "array items are not unique | $ | 1:1"},
        {"[{a: 1, b: 2}, {a: 2, b: 1}, {a: 1, b: 3}, {b: 1, a: 1}, {a: 1}, {b: 2}, {}, [], {a: [1]}, {a: [1.0], b: 2}]",
         R"({"uniqueItems": true})", "ok"},
        {"[{a: 1, b: 2}, {a: 2, b: 1}, {a: 1, b: 3}, {b: 1, a: 1}, {a: 1}, {b: 2}, {}, [], {a: [1]}, {b: 2.0, a: 1}]",
         R"({"uniqueItems": true})", "array items are not unique | $ | 1:1"},
        // Mappings are equal when each pair of either has an equal pair in the
        // other: {1: a, 1.0: a} holds nothing equal to 2: b.
        {"[{1: a, 1.0: a}, {1: a, 2: b}]", R"({"uniqueItems": true})", "ok"},
        {"[{1: a, 1.0: a}, {1: a, 2: b}, 3, 4, 5, 6, 7, 8, 9]", R"({"uniqueItems": true})", "ok"},
        {"{1: a, 1.0: a}", R"({"const": {"1": "a", "2": "b"}})", "value does not equal the required const | $ | 1:1"},
        {"[{1: a, 1.0: a}, {1.0: a, 1: a}, 3, 4, 5, 6, 7, 8, 9]", R"({"uniqueItems": true})",
         "array items are not unique | $ | 1:1"},
        // Large mappings: pairs matched through their hashes.
        {"{k: 11, j: 10, i: 9, h: 8, g: 7, f: 6, e: 5, d: 4, c: 3, b: 2, a: 1}",
         R"({"const": {"a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6, "g": 7, "h": 8, "i": 9, "j": 10, "k": 11.0}})",
         "ok"},
        {"{k: 11, j: 10, i: 9, h: 8, g: 7, f: 6, e: 5, d: 4, c: 3, b: 2, a: 1}",
         R"({"const": {"a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6, "g": 7, "h": 8, "i": 9, "j": 10, "k": true}})",
         "value does not equal the required const | $ | 1:1"},
    });
}

// multipleOf stays exact when both sides are integers, even beyond 64 bits. Otherwise it uses the
// tolerance rule, so 0.3 passes as a multiple of 0.1 while 0.35 fails.
TEST(Validator, Numbers) {
    // A zero divisor yields no finding. Minimum and maximum compare exactly, so a NaN instance,
    // being unordered, raises none. Limits that are strings or booleans are ignored, and so are
    // non-number instances. Messages print both numbers as format_schema_number does, 1e21 as 22
    // digits and -.inf as -inf. exclusiveMinimum and exclusiveMaximum are numbers here and reject
    // an equal value.
    run_table({
        {"10", R"({"multipleOf": 3})", "value 10 is not a multiple of 3 | $ | 1:1"},
        {"0.3", R"({"multipleOf": 0.1})", "ok"},
        {"0.35", R"({"multipleOf": 0.1})", "value 0.35 is not a multiple of 0.1 | $ | 1:1"},
        {"10", R"({"multipleOf": 0})", "ok"},
        {"10", R"({"multipleOf": -5})", "ok"},
        {"10", R"({"multipleOf": 2.5})", "ok"},
        // Exact in 128 bits: 2^100 + 1 is odd, which a float cannot tell.
        {"1267650600228229401496703205377", R"({"multipleOf": 2})",
         "value 1267650600228229401496703205377 is not a multiple of 2 | $ | 1:1"},
        {"1267650600228229401496703205376", R"({"multipleOf": 1267650600228229401496703205376})", "ok"},
        {"-170141183460469231731687303715884105728", R"({"multipleOf": 2})", "ok"},
        {"9007199254740993", R"({"multipleOf": 9007199254740993})", "ok"},
        {"1e300", R"({"multipleOf": 3})", "ok"},
        {"5", R"({"minimum": 5, "maximum": 5})", "ok"},
        {"4.5", R"({"minimum": 5})", "value 4.5 is less than minimum 5 | $ | 1:1"},
        {"5", R"({"exclusiveMinimum": 5})", "value 5 is not greater than 5 | $ | 1:1"},
        {"5", R"({"exclusiveMaximum": 5})", "value 5 is not less than 5 | $ | 1:1"},
        {"1e21", R"({"maximum": 1})", "value 1000000000000000000000 is greater than maximum 1 | $ | 1:1"},
        {"0.1", R"({"maximum": 0.05})", "value 0.1 is greater than maximum 0.05 | $ | 1:1"},
        {"-.inf", R"({"minimum": -1})", "value -inf is less than minimum -1 | $ | 1:1"},
        {".nan", R"({"minimum": 0, "maximum": 0})", "ok"},
        {"5", R"({"maximum": "4"})", "ok"},
        {"5", R"({"maximum": true})", "ok"},
        {"5", R"({"maximum": 12345678901234567890123})", "ok"},
        // Fixed notation of a float that is not the integer written.
        {"99999999999999999999999", R"({"maximum": 1})",
         "value 99999999999999999999999 is greater than maximum 1 | $ | 1:1"},
        {"x", R"({"maximum": 1})", "ok"},
        {"true", R"({"maximum": 0})", "ok"},
    });
}

// Length limits follow the count rules. 2.0 counts as 2, while 2.5 and "2" are ignored. -1 makes
// even the empty string too long, and 1e30 clamps to INT64_MAX, which the message prints.
TEST(Validator, Strings) {
    // Length counts code points, so "é中" has length 2 and one emoji has length 1. pattern matches
    // anywhere unless anchored. A pattern reported as invalid, including a backreference and a
    // lookahead, becomes a finding at the instance, and \p{L} is accepted. Length and pattern skip
    // non-strings.
    run_table({
        {"a", R"({"minLength": 2.0})", "string is shorter than minLength 2 | $ | 1:1"},
        {"a", R"({"minLength": 2.5})", "ok"},
        {"a", R"({"minLength": "2"})", "ok"},
        {"\"\"", R"({"maxLength": -1})", "string is longer than maxLength -1 | $ | 1:1"},
        {"ab", R"({"maxLength": 1e30})", "ok"},
        {"ab", R"({"minLength": -1e30})", "ok"},
        {"ab", R"({"minLength": 1e30})", "string is shorter than minLength 9223372036854775807 | $ | 1:1"},
        {"\"\u00e9\u4e2d\"", R"({"maxLength": 2, "minLength": 2})", "ok"},
        {"\"\U0001F600\"", R"({"maxLength": 1, "minLength": 1})", "ok"},
        {"axb", R"({"pattern": "x"})", "ok"},
        {"axb", R"({"pattern": "^x$"})", "string does not match pattern /^x$/ | $ | 1:1"},
        {"abc", R"({"pattern": "("})", "schema has an invalid regex pattern /(/ | $ | 1:1"},
        {"abab", R"({"pattern": "(ab)\\1"})", "schema has an invalid regex pattern /(ab)\\1/ | $ | 1:1"},
        {"ab", R"j({"pattern": "a(?=b)"})j", "schema has an invalid regex pattern /a(?=b)/ | $ | 1:1"},
        {"5", R"({"pattern": "^x"})", "ok"},
        {"\"\u00e9t\u00e9\"", R"({"pattern": "^\\p{L}+$"})", "ok"},
        {"5", R"({"minLength": 3})", "ok"},
    });
}

// minItems and maxItems take the same count rules as the string lengths, so 1.0 counts as 1 and -1
// rejects any array.
TEST(Validator, Arrays) {
    // With tuple-form items, additionalItems governs the rest: false reports each extra item at
    // its own path, and a schema checks each one. A non-schema like 5, or no additionalItems at
    // all, lets them through, and a tuple longer than the array is fine. additionalItems without a
    // tuple does nothing. contains needs one matching item, so an empty array fails even with
    // contains true. Array keywords are skipped for a mapping.
    run_table({
        {"[1]", R"({"minItems": 2})", "array has fewer than minItems 2 | $ | 1:1"},
        {"[1, 2]", R"({"maxItems": 1.0})", "array has more than maxItems 1 | $ | 1:1"},
        {"[1, 2]", R"({"maxItems": -1})", "array has more than maxItems -1 | $ | 1:1"},
        {"[1, x, 3]", R"({"items": {"type": "integer"}})", "expected type integer, found string | $[1] | 1:5"},
        {"[1, x, 3]", R"({"items": [{"type": "integer"}], "additionalItems": false})",
         "array has more items than the 1 allowed | $[1] | 1:5"},
        {"[1, x, 3]", R"({"items": [{}], "additionalItems": {"type": "integer"}})",
         "expected type integer, found string | $[1] | 1:5"},
        {"[1, x, 3]", R"({"items": [{}], "additionalItems": 5})", "ok"},
        {"[1, x, 3]", R"({"items": [{}]})", "ok"},
        {"[1, x]", R"({"items": [{}, {}, {"type": "integer"}], "additionalItems": false})", "ok"},
        {"[1]", R"({"items": false})", "value is not allowed (schema is false) | $[0] | 1:2"},
        {"[1]", R"({"additionalItems": false})", "ok"},
        {"[]", R"({"contains": true})", "no array item matches the 'contains' schema | $ | 1:1"},
        {"[a, 5]", R"({"contains": {"type": "integer"}})", "ok"},
        {"[a, b]", R"({"contains": {"type": "integer"}})", "no array item matches the 'contains' schema | $ | 1:1"},
        {"{a: 1}", R"({"minItems": 3, "contains": false})", "ok"},
    });
    // One finding per surplus item: $[1] at column 5 and $[2] at column 8 of "[1, x, 3]".
    EXPECT_EQ(all_findings("[1, x, 3]", R"({"items": [{}], "additionalItems": false})"),
              "array has more items than the 1 allowed | $[1] | 1:5\n"
              "array has more items than the 1 allowed | $[2] | 1:8\n");
}

// oneOf reports how many branches matched, 0 for an empty list, and an empty anyOf fails.
TEST(Validator, Combinators) {
    // allOf passes the failing branch's own finding through, while anyOf and not each give one
    // summary line. A non-array allOf is ignored, and not false passes every value.
    run_table({
        {"5", R"({"oneOf": [{}, {}]})", "value matches 2 of the oneOf schemas (exactly one required) | $ | 1:1"},
        {"5", R"({"oneOf": []})", "value matches 0 of the oneOf schemas (exactly one required) | $ | 1:1"},
        {"5", R"({"oneOf": [{"type": "string"}, {"type": "integer"}]})", "ok"},
        {"5", R"({"anyOf": []})", "value does not match any of the anyOf schemas | $ | 1:1"},
        {"5", R"({"anyOf": [{"type": "string"}, {"maximum": 9}]})", "ok"},
        {"5", R"({"anyOf": [{"type": "string"}, {"maximum": 4}]})",
         "value does not match any of the anyOf schemas | $ | 1:1"},
        {"5", R"({"allOf": [{"type": "integer"}, {"maximum": 4}]})", "value 5 is greater than maximum 4 | $ | 1:1"},
        {"5", R"({"not": {"type": "integer"}})", "value must not match the 'not' schema | $ | 1:1"},
        {"5", R"({"not": false})", "ok"},
        {"5", R"({"not": true})", "value must not match the 'not' schema | $ | 1:1"},
        {"5", R"({"allOf": {"type": "string"}})", "ok"},
    });
}

// Tracing the example: type fails first, then required reports 'c' at the root. Properties are
// walked in instance order, b before a, so b's own minItems comes before its item $.b[0]. Within
// a, type precedes maximum. minProperties follows the pairs, and anyOf [false] comes last.
TEST(Validator, FindingsFollowKeywordOrderDepthFirst) {
    // Keyword order: type, enum, const, numbers, object keywords (required,
    // then pairs in order, depth first), array keywords, combinators.
    EXPECT_EQ(all_findings("{b: [x, 1], a: 7}", R"({
        "anyOf": [false],
        "required": ["c"],
        "properties": {"a": {"maximum": 5, "type": "string"},
                       "b": {"items": {"type": "integer"}, "minItems": 3}},
        "minProperties": 3,
        "type": "array"})"),
              "expected type array, found object | $ | 1:1\n"
              "missing required property 'c' | $ | 1:1\n"
              "array has fewer than minItems 3 | $.b | 1:5\n"
              "expected type integer, found string | $.b[0] | 1:6\n"
              "expected type string, found integer | $.a | 1:16\n"
              "value 7 is greater than maximum 5 | $.a | 1:16\n"
              "object has fewer than minProperties 3 | $ | 1:1\n"
              "value does not match any of the anyOf schemas | $ | 1:1\n");
    // The first pair with a keyword's name decides.
    EXPECT_EQ(first_finding("5", R"({"maximum": 1, "maximum": 10})"), "value 5 is greater than maximum 1 | $ | 1:1");
}

}  // namespace
}  // namespace ostrel
