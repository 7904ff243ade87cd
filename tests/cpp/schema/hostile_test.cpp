// Schemas and documents built to exhaust: every one ends, with its finding,
// on a thread stack of 128 KiB.

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>
#include <string_view>

#include "schema/validate_document.hpp"
#include "test_trees.hpp"

namespace ostrel {
namespace {

void run_on_small_stack(std::function<void()> body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 128 * 1024);
    pthread_t thread;
    auto trampoline = [](void* p) -> void* {
        (*static_cast<std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &body), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// Every finding of `schema` against `document`, counted.
std::size_t count_findings(const YamlNode& document, const YamlValue& schema, std::string* first = nullptr) {
    ViolationList violations(1);
    collect_document_violations(document, schema, ResolverMode::Yaml12Core, violations);
    if (first && !violations.kept().empty()) *first = violations.kept().front().message;
    return violations.size();
}

// Every finding of `schema` against the flow text, one per line.
std::string every_finding(std::string_view yaml, std::string_view schema) {
    std::string out;
    run_on_small_stack([&] { out = test::all_findings(yaml, schema); });
    return out;
}

TEST(Hostile, AReferenceBackToTheSameSchemaOnTheSameInstanceEndsAtOnce) {
    const std::string cyclic = "schema $ref nesting too deep (cyclic reference?) | $ | 1:1\n";
    const std::string missing = "missing required property 'b' | $ | 1:1\n";
    // `dependencies` checks the same object again: the root is entered
    // through "#" once, and the second time is the cycle. Each pass adds a
    // finding, so the passes show.
    EXPECT_EQ(every_finding("{a: 1}", R"({"dependencies": {"a": {"$ref": "#"}}, "required": ["b"]})"),
              missing + missing + cyclic);
    EXPECT_EQ(every_finding("{a: 1}", R"({"definitions": {"d": {"allOf": [{"$ref": "#/definitions/e"}]},
                                                            "e": {"dependencies": {"a": {"$ref": "#/definitions/d"}}}},
                                          "$ref": "#/definitions/d"})"),
              cyclic);
    // Through a child instance the walk consumes the document: no cycle.
    EXPECT_EQ(every_finding("{a: {a: {a: 1}}}", R"({"properties": {"a": {"$ref": "#"}}, "required": ["b"]})"),
              missing + "missing required property 'b' | $.a | 1:5\n" +
                  "missing required property 'b' | $.a.a | 1:9\n");
    // The same definition twice side by side is no cycle either.
    EXPECT_EQ(every_finding("1", R"({"definitions": {"s": {"type": "string"}},
                                     "allOf": [{"$ref": "#/definitions/s"}, {"$ref": "#/definitions/s"}]})"),
              "expected type string, found integer | $ | 1:1\nexpected type string, found integer | $ | 1:1\n");
}

// `levels` definitions, each naming the next twice in an `allOf`: 2^levels
// roads to the last one, `last`; the root schema is `root` (by default a
// reference to the first).
std::string fan_out(int levels, std::string_view last, std::string_view root = R"("$ref": "#/definitions/d0")") {
    std::string definitions;
    for (int i = 0; i < levels; ++i) {
        const std::string next = R"({"$ref": "#/definitions/d)" + std::to_string(i + 1) + R"("})";
        definitions += R"("d)" + std::to_string(i) + R"(": {"allOf": [)" + next + ", " + next + "]}, ";
    }
    definitions += R"("d)" + std::to_string(levels) + R"(": )" + std::string(last);
    return R"({"definitions": {)" + definitions + "}, " + std::string(root) + "}";
}

TEST(Hostile, FanOutsOfReferencesWalkEachTargetOnce) {
    run_on_small_stack([] {
        YamlNode document = test::flow("[1, [2, 3], {a: 4}]");
        const YamlValue passes = test::json(fan_out(60, R"({"items": {"type": ["integer", "array", "object"]}})"));
        EXPECT_EQ(count_findings(document, passes), 0u);
        const YamlValue fails = test::json(fan_out(60, R"({"items": {"type": "integer"}})"));
        std::string first;
        EXPECT_GT(count_findings(document, fails, &first), 0u);
        EXPECT_EQ(first, "expected type integer, found array");
        // Inside `not` only whether it failed counts.
        const YamlValue negated =
            test::json(fan_out(60, R"({"type": "array"})", R"("not": {"$ref": "#/definitions/d0"})"));
        EXPECT_EQ(count_findings(document, negated, &first), 1u);
        EXPECT_EQ(first, "value must not match the 'not' schema");
    });
}

TEST(Hostile, AWalkCutByTheNestingLimitIsNotReusedElsewhere) {
    // "t" is a chain of five references to a string schema. Reached at the
    // end of 125 others (inside `anyOf`, where its failure goes unseen) it
    // runs past 128 nested references and fails; reached directly it passes,
    // so the `not` around it fails.
    std::string definitions;
    for (int i = 0; i < 125; ++i) {
        const std::string next = i < 124 ? "c" + std::to_string(i + 1) : "t0";
        definitions += R"("c)" + std::to_string(i) + R"(": {"$ref": "#/definitions/)" + next + R"("}, )";
    }
    for (int i = 0; i < 5; ++i)
        definitions += R"("t)" + std::to_string(i) + R"(": {"$ref": "#/definitions/t)" + std::to_string(i + 1) + R"("}, )";
    definitions += R"("t5": {"type": "string"})";
    const std::string schema = R"({"definitions": {)" + definitions + R"(}, "allOf": [
        {"anyOf": [{"$ref": "#/definitions/c0"}, true]}, {"not": {"$ref": "#/definitions/t0"}}]})";
    EXPECT_EQ(every_finding("x", schema), "value must not match the 'not' schema | $ | 1:1\n");
}

TEST(Hostile, FanOutOfReferencesIsBoundedByTheBudget) {
    run_on_small_stack([] {
        std::string refs;
        for (int i = 0; i < 10; ++i) refs += std::string(i ? ", " : "") + R"({"$ref": "#/definitions/f"})";
        YamlNode document = test::flow("[1, [2, [3]]]");
        YamlValue schema = test::json(R"({"definitions": {"f": {"allOf": [)" + refs +
                                      R"(], "items": {"$ref": "#/definitions/f"}}}, "$ref": "#/definitions/f"})");
        std::string first;
        const std::size_t findings = count_findings(document, schema, &first);
        EXPECT_EQ(first, "schema $ref nesting too deep (cyclic reference?)");
        EXPECT_GT(findings, 0u);
        EXPECT_LT(findings, 100'000u * 11);
    });
}

TEST(Hostile, TheBudgetOfHopsGrowsWithTheInstance) {
    run_on_small_stack([] {
        // A chain of 50 references per item: 5,000 items take 250,000 hops,
        // past the fixed part of the budget but within its share per node.
        std::string chain;
        for (int i = 0; i < 50; ++i) {
            const std::string next = R"({"$ref": "#/definitions/d)" + std::to_string(i + 1) + R"("})";
            chain += R"("d)" + std::to_string(i) + R"(": )" + next + ", ";
        }
        const YamlValue schema = test::json(R"({"definitions": {)" + chain +
                                            R"("d50": {"type": "integer"}}, "items": {"$ref": "#/definitions/d0"}})");
        std::string items = "[0";
        for (int i = 1; i < 5'000; ++i) items += ", " + std::to_string(i);
        EXPECT_EQ(count_findings(test::flow(items + "]"), schema), 0u);
        // The same reference named 200,000 times on one scalar runs out.
        std::string refs;
        for (int i = 0; i < 200'000; ++i) refs += std::string(i ? ", " : "") + R"({"$ref": "#/definitions/t"})";
        const YamlValue wide = test::json(R"({"definitions": {"t": true}, "allOf": [)" + refs + "]}");
        std::string first;
        EXPECT_GT(count_findings(test::flow("1"), wide, &first), 0u);
        EXPECT_EQ(first, "schema validation exceeded its $ref budget");
    });
}

TEST(Hostile, NestedPatternAgainstALongSubjectRunsInLinearTime) {
    YamlNode document(ScalarContent{Text::own(std::string(100'000, 'a') + "!"), ScalarStyle::Plain});
    YamlValue schema = test::json(R"({"pattern": "^(a+)+$"})");
    auto result = validate_document(document, schema, ResolverMode::Yaml12Core);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "string does not match pattern /^(a+)+$/");
}

TEST(Hostile, DeepDocumentsValidateOnASmallStack) {
    run_on_small_stack([] {
        YamlNode document(ScalarContent{Text::own("x"), ScalarStyle::Plain});
        for (int i = 0; i < 50'000; ++i) {
            YamlNode parent(SequenceContent{});
            parent.items().push_back(std::move(document));
            document = std::move(parent);
        }
        YamlValue schema = test::json(R"({"definitions": {"n": {"anyOf": [{"type": "string"},
                                         {"type": "array", "items": {"$ref": "#/definitions/n"}}]}}, "$ref": "#/definitions/n",
                                         "uniqueItems": true})");
        EXPECT_TRUE(validate_document(document, schema, ResolverMode::Yaml12Core));
        YamlValue wrong = test::json(R"({"definitions": {"n": {"anyOf": [{"type": "integer"},
                                        {"type": "array", "items": {"$ref": "#/definitions/n"}}]}}, "$ref": "#/definitions/n"})");
        EXPECT_FALSE(validate_document(document, wrong, ResolverMode::Yaml12Core));
    });
}

}  // namespace
}  // namespace ostrel
