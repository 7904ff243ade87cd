// Compiled patterns are shared by later validations, in a bounded table that
// is emptied when full: findings must not depend on what earlier validations
// compiled, and validations on several threads share the table.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/limits.hpp"
#include "test_trees.hpp"

namespace ostrel {
namespace {

// Pattern i: valid ("^a{i}$", matching only "a" repeated i times), or for
// every seventh i an unclosed group.
std::string pattern_number(int i) {
    return i % 7 == 0 ? "(a{" + std::to_string(i) + "}" : "^a{" + std::to_string(i) + "}$";
}

std::string expected_finding(int i, int length) {
    const std::string pattern = pattern_number(i);
    if (i % 7 == 0) return "schema has an invalid regex pattern /" + pattern + "/ | $ | 1:1";
    if (length == i) return "ok";
    return "string does not match pattern /" + pattern + "/ | $ | 1:1";
}

void check_round(int first, int count) {
    for (int i = first; i < first + count; ++i) {
        for (int length : {i, i + 1}) {
            const std::string subject(static_cast<std::size_t>(length), 'a');
            const std::string schema = R"({"pattern": ")" + pattern_number(i) + R"("})";
            ASSERT_EQ(test::first_finding(subject, schema), expected_finding(i, length)) << schema;
        }
    }
}

TEST(PatternReuse, FindingsStayTheSameAcrossManyValidations) {
    // More distinct patterns than the table holds, twice over, then again.
    const int count = static_cast<int>(kSharedPatterns) * 2 + 5;
    check_round(1, count);
    check_round(1, count);
    check_round(count / 2, 10);
}

TEST(PatternReuse, LongPatternsAreCompiledEachTime) {
    const std::string long_pattern = "^(" + std::string(kSharedPatternBytes, 'b') + ")?a$";
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(test::first_finding("a", R"({"pattern": ")" + long_pattern + R"("})"), "ok");
        EXPECT_EQ(test::first_finding("ab", R"({"pattern": ")" + long_pattern + R"("})"),
                  "string does not match pattern /" + long_pattern + "/ | $ | 1:1");
    }
}

TEST(PatternReuse, ThreadsShareTheTable) {
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int round = 0; round < 3; ++round) {
                for (int i = 1 + t; i < 150; i += 3) {
                    const std::string schema = R"({"pattern": ")" + pattern_number(i) + R"("})";
                    if (test::first_finding(std::string(static_cast<std::size_t>(i), 'a'), schema) !=
                        expected_finding(i, i))
                        ++failures[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace ostrel
