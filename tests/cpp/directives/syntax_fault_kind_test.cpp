// The kind of a composition failure, told without the text of the input:
// every failure of the composer maps to a kind that quotes nothing of it.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "directives/syntax_fault_kind.hpp"
#include "nodes/composer.hpp"

namespace ostrel {
namespace {

std::string kind_of(std::string_view text) {
    auto composed = parse_roundtrip_documents(text);
    EXPECT_FALSE(composed) << text;
    return composed ? std::string() : std::string(syntax_fault_kind(composed.error().message));
}

TEST(SyntaxFaultKind, QuotesNothingOfTheText) {
    const std::pair<std::string, std::string_view> cases[] = {
        {"a: *SeCrEt\n", "unknown alias"},
        {"a: \"\\zSeCrEt\"\n", "unknown escape character"},
        {"a: \"\\uSeCr\"\n", "invalid hex digit in unicode escape"},
        {"a: \"\\UFFFFFFFF\"\n", "invalid unicode code point"},
        {"a: !SeCrEt!x b\n", "undefined tag handle"},
        {"%TAG !SeCrEt! a\n%TAG !SeCrEt! b\n---\nx\n", "duplicate %TAG directive"},
        {"a: `SeCrEt\n", "a plain scalar cannot start with a reserved indicator"},
        {"a: }SeCrEt\n", "unexpected closing bracket with no open flow collection"},
        {"a: {SeCrEt]\n", "mismatched flow collection brackets"},
        {"a: SeCrEt\x7f\n", "disallowed control character"},
        // Messages without the text's particulars are their own kind.
        {"a: &SeCrEt &b c\n", "a node cannot have two anchors"},
        {"a: 'SeCrEt\n", "unterminated single-quoted scalar"},
        {"a: [SeCrEt] x\n", "unexpected content after flow collection"},
        {"a: &SeCrEt{b: c}\n", "an anchor or tag must be separated from a flow collection by whitespace"},
        {"a: " + std::string(1001, '['), "maximum nesting depth (1000) exceeded"},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(kind_of(text), kind) << text;
}

TEST(SyntaxFaultKind, AnUnknownMessageIsNotShown) {
    EXPECT_EQ(syntax_fault_kind("a message nobody wrote: SeCrEt"), "not valid YAML");
    // A known template's prefix alone is not a match.
    EXPECT_EQ(syntax_fault_kind("unknown alias"), "not valid YAML");
    EXPECT_EQ(syntax_fault_kind("maximum nesting depth (SeCrEt"), "not valid YAML");
}

}  // namespace
}  // namespace ostrel
