// A table-driven scanner test: input text and the expected compact
// rendering (or "ERROR <message> @line:column:offset").
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "event_dump.hpp"

namespace ostrel::testing {

struct GoldenCase {
    const char* name;
    std::string_view input;
    const char* expected;
    bool positioned = false;  // render line:column:offset and end offsets too
};

inline std::string golden_case_name(const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; }

// Instantiate with INSTANTIATE_TEST_SUITE_P(<Group>, GoldenEvents,
// ::testing::ValuesIn(table), golden_case_name).
class GoldenEvents : public ::testing::TestWithParam<GoldenCase> {};

}  // namespace ostrel::testing
