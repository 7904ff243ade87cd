// The tree side of edits: what a replacing node keeps, which aliases a
// change leaves without their anchor, and the checks on anchor names and
// comment texts.
#include "roundtrip/node_edits.hpp"

#include <gtest/gtest.h>

#include "nodes/node_path.hpp"
#include "roundtrip/roundtrip_writer.hpp"
#include "roundtrip_support.hpp"

namespace ostrel {
namespace {

using testing::load_payload;

YamlNode& at(DocumentPayload& payload, const char* key) {
    YamlNode* node = walk_path(payload.documents.front(), NodePath{KeySegment{key, 0}});
    EXPECT_NE(node, nullptr);
    return *node;
}

YamlNode plain(std::string_view text) {
    return YamlNode(NodeKind(std::in_place_type<ScalarContent>, ScalarContent{Text::own(text), ScalarStyle::Plain}));
}

std::string written(const DocumentPayload& payload) {
    const ByteBuffer out = render_documents(payload);
    return std::string(out.data(), out.size());
}

TEST(ReplaceKeepingProperties, KeepsCommentsAnchorTagAndGivesTheOldNodeBackWhole) {
    DocumentPayload payload = load_payload("# above\na: &x !t 1  # note\n");
    payload.edited = true;
    YamlNode& a = at(payload, "a");
    YamlNode old = replace_keeping_properties(a, plain("2"), false);
    EXPECT_EQ(written(payload), "# above\na: !t &x 2  # note\n");
    EXPECT_TRUE(a.comments.modified);
    // Putting the old node back restores the loaded bytes.
    a = std::move(old);
    EXPECT_EQ(written(payload), "# above\na: &x !t 1  # note\n");
}

TEST(ReplaceKeepingProperties, ARootKeepsWhatStandsBeforeItsDocument) {
    DocumentPayload payload = load_payload("%YAML 1.2\n--- !m\na: 1\n");
    payload.edited = true;
    YamlNode& root = payload.documents.front();
    replace_keeping_properties(root, plain("v"), true);
    EXPECT_EQ(written(payload), "%YAML 1.2\n---\n!m v\n");
}

TEST(UnboundAliases, CountsAliasesWithoutAPrecedingDefinition) {
    struct Case {
        const char* text;
        const char* removed;  // the key whose pair is removed
        bool refused;
    };
    const Case cases[] = {
        {"a: &x 1\nb: *x\n", "a", true},
        {"a: &x 1\nb: *x\n", "b", false},
        // The definition after the alias does not count.
        {"a: &x 1\nb: *x\nc: &x 2\n", "a", true},
        // Another definition before the alias does.
        {"a: &x 1\nb: &x 2\nc: *x\n", "a", false},
        {"a: {in: &x 1}\nb: [*x]\n", "a", true},
        {"a: 1\nb: 2\n", "a", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DocumentPayload payload = load_payload(c.text);
        YamlNode& root = payload.documents.front();
        auto& pairs = root.pairs();
        const auto index = find_key_pair(root, c.removed, 0);
        ASSERT_TRUE(index);
        const AliasGuard guard(root, has_anchor_within(pairs[*index].key) || has_anchor_within(pairs[*index].value));
        pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(*index));
        EXPECT_EQ(guard.check(root).has_value(), c.refused);
    }
    // Names already unbound before a change do not count against it.
    UnboundAliases before{{"x", 1}};
    EXPECT_FALSE(newly_unbound(before, UnboundAliases{{"x", 1}}));
    EXPECT_EQ(newly_unbound(before, UnboundAliases{{"x", 2}}), "x");
    EXPECT_EQ(newly_unbound(before, UnboundAliases{{"y", 1}}), "y");
}

TEST(NameAndCommentChecks, RefuseWhatWouldNotReadBack) {
    EXPECT_EQ(refused_anchor_char("a b"), U' ');
    EXPECT_EQ(refused_anchor_char("a,b"), U',');
    EXPECT_EQ(refused_anchor_char("a\x01"), U'\x01');
    EXPECT_EQ(refused_anchor_char("a\xc2\x80"), U'\x80');   // a C1 control
    EXPECT_FALSE(refused_anchor_char("\xc3\xb1\xc2\x85"));  // letters, and NEL
    EXPECT_EQ(refused_comment_char("x\ny", false), U'\n');
    EXPECT_EQ(refused_comment_char("x\ry", false), U'\r');
    EXPECT_FALSE(refused_comment_char("x\ry", true));
    EXPECT_EQ(refused_comment_char("x\x7f", true), U'\x7f');
    EXPECT_EQ(refused_comment_char("\xef\xbf\xbe", true), U'\xfffe');
    EXPECT_EQ(split_comment_lines(""), std::vector<std::string>{""});
    EXPECT_EQ(split_comment_lines("a\r\nb\rc\n"), (std::vector<std::string>{"a", "b", "c", ""}));
    EXPECT_EQ(escaped_repr("x\ty\"\\", '"'), "\"x\\ty\\\"\\\\\"");
    EXPECT_EQ(escaped_repr("'", '\''), "'\\''");
    EXPECT_EQ(escaped_repr("\x01", '\''), "'\\u{1}'");
}

}  // namespace
}  // namespace ostrel
