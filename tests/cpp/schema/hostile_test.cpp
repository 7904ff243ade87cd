// Schemas and documents built to exhaust: every one ends, with its finding,
// on a thread stack of 128 KiB.

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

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
    collect_document_violations(document, schema, false, violations);
    if (first && !violations.kept().empty()) *first = violations.kept().front().message;
    return violations.size();
}

TEST(Hostile, DependenciesReferringToTheRootEndWithTheBudget) {
    // Each level validates the same object again with a fresh $ref count:
    // only the budget for the whole validation ends it, ~100,000 levels down.
    run_on_small_stack([] {
        YamlNode document = test::flow("{a: 1}");
        YamlValue schema = test::json(R"({"dependencies": {"a": {"$ref": "#"}}})");
        std::string first;
        EXPECT_EQ(count_findings(document, schema, &first), 1u);
        EXPECT_EQ(first, "schema $ref nesting too deep (cyclic reference?)");
    });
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
        // Once the budget is gone every reference fails at once: at most the
        // fan-out times the references still open on the stack, per hop.
        EXPECT_GT(findings, 0u);
        EXPECT_LT(findings, 100'000u * 11);
    });
}

TEST(Hostile, NestedPatternAgainstALongSubjectRunsInLinearTime) {
    YamlNode document(ScalarContent{Text::own(std::string(100'000, 'a') + "!"), ScalarStyle::Plain});
    YamlValue schema = test::json(R"({"pattern": "^(a+)+$"})");
    auto result = validate_document(document, schema, false);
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
        EXPECT_TRUE(validate_document(document, schema, false));
        YamlValue wrong = test::json(R"({"definitions": {"n": {"anyOf": [{"type": "integer"},
                                        {"type": "array", "items": {"$ref": "#/definitions/n"}}]}}, "$ref": "#/definitions/n"})");
        EXPECT_FALSE(validate_document(document, wrong, false));
    });
}

}  // namespace
}  // namespace ostrel
