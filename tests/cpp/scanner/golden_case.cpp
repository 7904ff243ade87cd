/*
 * Each GoldenCase row is scanned, rendered compact or positioned, and compared with its expected
 * text.
 */
#include "golden_case.hpp"

namespace ostrel::testing {

TEST_P(GoldenEvents, MatchesGolden) {
    const GoldenCase& c = GetParam();
    EXPECT_EQ(scan_rendered(c.input, c.positioned), c.expected) << "input: \"" << escape_text(c.input) << "\"";
}

}  // namespace ostrel::testing
