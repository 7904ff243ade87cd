#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "decode/version_sniff.hpp"

namespace ostrel {
namespace {

using Version = std::optional<std::pair<std::uint32_t, std::uint32_t>>;

TEST(VersionSniff, Table) {
    const Version v11 = std::pair{1u, 1u};
    const Version v12 = std::pair{1u, 2u};
    const struct {
        const char* text;
        Version expected;
    } cases[] = {
        {"%YAML 1.1\n---\na: yes", v11},
        {"\xEF\xBB\xBF%YAML 1.1\n---\n", v11},
        {"\n\n# comment\n%TAG ! p:\n%YAML 1.1\n---\n", v11},
        {"  %YAML 1.2", v12},
        {"%YAML 1.2 # comment", v12},
        {"%YAML\t1.2", v12},
        {"%YAML 1.1\r\n---\r\n", v11},
        // Lines end at a lone CR too, as the scanner counts them.
        {"# comment\r%YAML 1.1\r---\r", v11},
        {"# comment\ra: 1\r%YAML 1.1\r", std::nullopt},
        // Unicode white space separates words and indents lines.
        {"\xE3\x80\x80%YAML\xC2\xA0"
         "1.1",
         v11},
        {"a: 1\n%YAML 1.1", std::nullopt},
        {"---\n%YAML 1.1", std::nullopt},
        {"%YAML 1", std::nullopt},
        {"%YAML #1.1", std::nullopt},
        {"%YAML", std::nullopt},
        {"%YAML 1.", std::pair{1u, 0u}},
        {"%YAML 1.x", std::nullopt},
        {"%YAML .1", std::nullopt},
        {"%YAML 99999999999.1", std::nullopt},
        {"%YAML 4294967295.4294967295", std::pair{4294967295u, 4294967295u}},
        {"%YAML 1.4294967296", std::nullopt},
        {"%YAMLX 1.1\n%YAML 1.2", v12},
        // The first "%YAML" decides, even when a later one is well formed.
        {"%YAML x\n%YAML 1.2", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(sniff_yaml_version(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace ostrel
