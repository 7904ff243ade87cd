// Where and how findings are reported: positions of absent values, secrets
// kept out of messages, and the first finding being the one returned.

#include <gtest/gtest.h>

#include "schema/validate_document.hpp"
#include "test_trees.hpp"

namespace ostrel {
namespace {

using test::all_findings;
using test::first_finding;

TEST(Reports, AbsentValuesAreReportedAtTheirKey) {
    // "y:" with nothing after it has no position of its own.
    EXPECT_EQ(first_finding("{x: 1,\n y: }", R"({"properties": {"y": {"type": "integer"}}})"),
              "expected type integer, found null | $.y | 2:2");
    EXPECT_EQ(first_finding("{x: 1,\n y}", R"({"additionalProperties": false, "properties": {"x": {}}})"),
              "additional property 'y' is not allowed | $.y | 2:2");
    EXPECT_EQ(first_finding("{x: 1,\n y: ~}", R"({"properties": {"y": {"type": "integer"}}})"),
              "expected type integer, found null | $.y | 2:5");
    // In an included file the absent value carries that file's id.
    YamlNode document = test::flow("{x: 1,\n y: }");
    for (NodePair& pair : document.pairs()) pair.key.span.file_id = pair.value.span.file_id = 2;
    YamlValue schema = test::json(R"({"properties": {"y": {"type": "integer"}}})");
    auto result = validate_document(document, schema, ResolverMode::Yaml12Core);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().span, (Span{2, 1, 1, 8}));
}

TEST(Reports, SecretNumbersStayOutOfMessages) {
    const char* schema = R"({"additionalProperties": {"minimum": 5000, "maximum": 999, "exclusiveMinimum": 5000,
                             "exclusiveMaximum": 1, "multipleOf": 7}})";
    EXPECT_EQ(all_findings("{port: !secret 4712}", schema),
              "value <secret> is less than minimum 5000 | $.port | 1:16\n"
              "value <secret> is greater than maximum 999 | $.port | 1:16\n"
              "value <secret> is not greater than 5000 | $.port | 1:16\n"
              "value <secret> is not less than 1 | $.port | 1:16\n"
              "value <secret> is not a multiple of 7 | $.port | 1:16\n");
    // Inside a secret's value (whose keys are not named either), and
    // through an alias to it.
    EXPECT_EQ(first_finding("{db: !secret {port: 4711}}", R"({"properties": {"db": {"properties":
                             {"port": {"maximum": 999}}}}})"),
              "value <secret> is greater than maximum 999 | $.db.<secret> | 1:21");
    EXPECT_EQ(first_finding("{db: !secret {hunter2: 1}}",
                            R"({"additionalProperties": {"additionalProperties": false}})"),
              "additional property '<secret>' is not allowed | $.db.<secret> | 1:24");
    EXPECT_EQ(first_finding("{a: !secret &s 4711, b: *s}", R"({"properties": {"b": {"maximum": 999}}})"),
              "value <secret> is greater than maximum 999 | $.b | 1:25");
    EXPECT_EQ(first_finding("{a: !secret {p: &s 4711}, b: *s}", R"({"properties": {"b": {"maximum": 999}}})"),
              "value <secret> is greater than maximum 999 | $.b | 1:30");
    // Other values are written out.
    EXPECT_EQ(first_finding("{a: !secret 1, b: 4711}", R"({"properties": {"b": {"maximum": 999}}})"),
              "value 4711 is greater than maximum 999 | $.b | 1:19");
}

TEST(Reports, OnlyTheFirstFindingIsReturned) {
    YamlNode document = test::flow("{a: x, b: y}");
    YamlValue schema = test::json(R"({"additionalProperties": {"type": "integer"}})");
    auto result = validate_document(document, schema, ResolverMode::Yaml12Core);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), (SchemaViolation{"expected type integer, found string", "$.a", Span{0, 0, 4, 4}}));
    YamlValue accepting = test::json("{}");
    EXPECT_TRUE(validate_document(document, accepting, ResolverMode::Yaml12Core));
}

}  // namespace
}  // namespace ostrel
