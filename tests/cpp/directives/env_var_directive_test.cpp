// `!env_var` through the expansion: always a quoted string at the
// directive, strict and lenient misses.
#include "directives/env_var_directive.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "expansion_harness.hpp"

namespace ostrel {
namespace {

using testing::Loader;
using testing::render;
using testing::TempTree;

class EnvVarDirective : public ::testing::Test {
protected:
    // Each test starts with includes off and the env_var directive on, reading a fixed map rather
    // than the process environment.
    void SetUp() override {
        tree.dir("conf");
        load.options.includes = false;
        load.options.env_var = true;
        // The map is static, so every call sees the same values; BAD's value makes it count as
        // missing.
        load.options.read_env = [](const std::string& name) -> std::optional<std::string> {
            static const std::map<std::string, std::string> env = {
                {"SET", "value"}, {"EMPTY", ""}, {"BOOL", "true"}, {"NUM", "010"}, {"BAD", "\xff"}};
            auto it = env.find(name);
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
    }

    TempTree tree;
    // The Loader refers to tree, so tree must be declared first to be built first.
    Loader load{tree};
};

TEST_F(EnvVarDirective, ValuesAreQuotedStrings) {
    // Every result is single-quoted, even text that would read as a boolean or a number; a quoted
    // blank argument and a mapping argument both give the empty string.
    EXPECT_EQ(load("[!env_var SET default, !env_var EMPTY default, !env_var BOOL, !env_var NUM, "
                   "!env_var UNSET  two   words, !env_var UNSET 5, !env_var BAD fallback, !env_var '  ', "
                   "!env_var {a: 1}]"),
              "['value', '', 'true', '010', 'two words', '5', 'fallback', '', '']");
    auto loaded = load.load("\nk:  !env_var ' UNSET  a '\n");
    ASSERT_TRUE(loaded);
    // The node sits zero-width at the directive and keeps the argument as written, padding
    // included, so it can be written back.
    EXPECT_EQ(dump_yaml_node(loaded->documents[0].pairs()[0].value),
              "single \"a\" @1:13-1:13 source=(!env_var \" UNSET  a \")\n");
}

TEST_F(EnvVarDirective, StrictAndLenientMisses) {
    const std::string text = "a: 1\nb:\n  - !env_var  UNSET\n  - !env_var BAD\n";
    auto strict = load.load(text);
    ASSERT_FALSE(strict);
    EXPECT_EQ(testing::describe(strict.error()), "EnvVarNotFound: environment variable UNSET is not defined");
    EXPECT_EQ(strict.error().position, (Span{0, 2, 14, 22}));
    EXPECT_EQ(strict.error().file, tree.path("conf/main.yaml"));
    EXPECT_TRUE(strict.error().include_stack.empty());

    // In lenient mode a miss becomes null and is recorded instead of failing the load.
    load.options.env_lenient = true;
    auto lenient = load.load(text);
    ASSERT_TRUE(lenient);
    EXPECT_EQ(render(lenient->documents), "{a: 1, b: [~, ~]}");
    // None in place of the directive, which is written back as it was.
    EXPECT_EQ(dump_yaml_node(lenient->documents[0].pairs()[1].value.items()[0]),
              "null @2:14-2:14 source=(!env_var \"UNSET\")\n");
    // There is one record per miss, in document order, with zero-based lines.
    ASSERT_EQ(lenient->missing_env_vars.size(), 2u);
    EXPECT_EQ(lenient->missing_env_vars[0].name, "UNSET");
    EXPECT_EQ(lenient->missing_env_vars[0].line, 2u);
    EXPECT_EQ(lenient->missing_env_vars[1].name, "BAD");
    EXPECT_EQ(lenient->missing_env_vars[1].file, tree.path("conf/main.yaml"));
}

// Without a reader of its own the expansion reads the process environment;
// a name holding "=" or NUL is never set.
TEST_F(EnvVarDirective, ProcessEnvironment) {
    // Clearing the reader makes the expansion fall back to the process environment.
    load.options.read_env = nullptr;
    ::setenv("OSTREL_DIRECTIVE_VAR", "B=C", 1);
    // The second and third names hold '=' and NUL, so both miss and take their default 'unset'.
    EXPECT_EQ(load("[!env_var OSTREL_DIRECTIVE_VAR, !env_var OSTREL_DIRECTIVE_VAR=B unset, "
                   "!env_var \"OSTREL_DIRECTIVE_VAR\\0x unset\"]"),
              "['B=C', 'unset', 'unset']");
    ::unsetenv("OSTREL_DIRECTIVE_VAR");
}

}  // namespace
}  // namespace ostrel
