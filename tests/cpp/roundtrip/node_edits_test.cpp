// The tree side of edits: what a replacing node keeps, which aliases a
// change leaves without their anchor, making aliases and deleting pairs
// (refused edits leave the trees as they were), and the checks on anchor
// names and comment texts.
#include "roundtrip/node_edits.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nodes/key_index.hpp"
#include "nodes/node_path.hpp"
#include "roundtrip/roundtrip_writer.hpp"
#include "roundtrip_support.hpp"
#include "support/node_dump.hpp"

namespace ostrel {
namespace {

using testing::load_payload;
using testing::plain_values;
using Reason = EditRefusal::Reason;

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
        pairs.remove(pairs.slot_of(*index));
        EXPECT_EQ(guard.check(root).has_value(), c.refused);
    }
    // Names already unbound before a change do not count against it.
    UnboundAliases before{{"x", 1}};
    EXPECT_FALSE(newly_unbound(before, UnboundAliases{{"x", 1}}));
    EXPECT_EQ(newly_unbound(before, UnboundAliases{{"x", 2}}), "x");
    EXPECT_EQ(newly_unbound(before, UnboundAliases{{"y", 1}}), "y");
}

// Every field of every node, marks included, to tell a tree from one an
// edit left behind.
std::string dumped(const DocumentPayload& payload) {
    return dump_yaml_documents(payload.documents, NodeDumpOptions{.offsets = true});
}

// A mapping of `count` pairs "k0: 0" ... (enough for a key index), with
// `first` as the text of the first pair instead.
std::string many_keys(int count, const std::string& first) {
    std::string text = first;
    for (int i = 1; i < count; ++i) text += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
    return text;
}

NodePath key_path(std::initializer_list<const char*> keys) {
    NodePath path;
    for (const char* key : keys) path.push_back(KeySegment{key, 0});
    return path;
}

TEST(MakeAliasAt, MakesAnAliasAfterItsAnchorThatLoadsBack) {
    struct Case {
        const char* text;
        NodePath path;
        const char* name;
        const char* written;
    };
    const Case cases[] = {
        {"a: &x 1\nb: 2\n", key_path({"b"}), "x", "a: &x 1\nb: *x\n"},
        // The node's own anchor and tag go ("!!str *x" does not load), its
        // comments stay.
        {"a: &x 1\nb: &y !!str 2  # two\n", key_path({"b"}), "x", "a: &x 1\nb: *x  # two\n"},
        // Deeper than the anchor, and inside a sibling of it.
        {"a: {c: &x 1}\nb: [2, 3]\n", NodePath{KeySegment{"b", 0}, IndexSegment{1}}, "x",
         "a: {c: &x 1}\nb: [2, *x]\n"},
        {"- &x [1]\n- 2\n", NodePath{IndexSegment{1}}, "x", "- &x [1]\n- *x\n"},
        // A key after the anchor.
        {"a: &x 1\nb: 2\n", NodePath{KeyNodeSegment{"b", 0}}, "x", "a: &x 1\n*x : 2\n"},
        // Its anchor goes, which no alias used.
        {"a: &x 1\nb: &y 2\n", key_path({"b"}), "x", "a: &x 1\nb: *x\n"},
        // It held an anchor that a later alias used, but a definition of the
        // same name before it still binds that alias.
        {"a: &x 1\nb: &x 2\nc: *x\n", key_path({"b"}), "x", "a: &x 1\nb: *x\nc: *x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DocumentPayload payload = load_payload(c.text);
        payload.edited = true;
        // Changed in place (a key turned alias is no longer on a path).
        const YamlNode* alias = walk_path(payload.documents.front(), c.path);
        ASSERT_NE(alias, nullptr);
        ASSERT_TRUE(make_alias_at(payload.documents.front(), c.path, c.name));
        EXPECT_TRUE(alias->is(NodeType::Alias));
        EXPECT_TRUE(alias->comments.modified);
        const std::string text = written(payload);
        EXPECT_EQ(text, c.written);
        EXPECT_EQ(plain_values(text).find("ERROR"), std::string::npos) << plain_values(text);
    }
}

TEST(MakeAliasAt, RefusesAndLeavesTheTreeAsItWas) {
    struct Case {
        const char* text;
        NodePath path;
        const char* name;
        Reason reason;
        const char* refused_name;
    };
    const Case cases[] = {
        {"a: &x 1\nb: 2\n", key_path({"b"}), "zz", Reason::NoAnchor, "zz"},
        // The anchored node itself, and a node inside it.
        {"a: &x 1\nb: 2\n", key_path({"a"}), "x", Reason::AliasCycle, "x"},
        {"a: &x [1]\n", NodePath{KeySegment{"a", 0}, IndexSegment{0}}, "x", Reason::AliasCycle, "x"},
        {"&x {a: {b: 1}}\n", key_path({"a", "b"}), "x", Reason::AliasCycle, "x"},
        // Before its anchor: an earlier entry, a container of it, the value
        // of its own key, an entry of a key that comes before it.
        {"a: 1\nb: &y 2\n", key_path({"a"}), "y", Reason::AliasBeforeAnchor, "y"},
        {"a: {b: &y 1}\n", key_path({"a"}), "y", Reason::AliasBeforeAnchor, "y"},
        {"? &x k\n: v\n", key_path({"k"}), "x", Reason::AliasBeforeAnchor, "x"},
        {"k: 1\nm: 2\nk: &x 3\n", key_path({"m"}), "x", Reason::AliasBeforeAnchor, "x"},
        {"- [1, 2]\n- &x 3\n", NodePath{IndexSegment{0}, IndexSegment{1}}, "x", Reason::AliasBeforeAnchor, "x"},
        // A node that holds an anchor a later alias still uses.
        {"a: &x 1\nb: {c: &y 2}\nd: *y\n", key_path({"b"}), "x", Reason::AliasReplacesAnchor, "y"},
        {"a: &x 1\nb: &w 2\nc: [*w, *x]\n", key_path({"b"}), "x", Reason::AliasReplacesAnchor, "w"},
        // A path that leads nowhere.
        {"a: &x 1\nb: 2\n", key_path({"c"}), "x", Reason::StaleNode, "x"},
        {"a: &x 1\nb: 2\n", NodePath{KeySegment{"b", 0}, IndexSegment{0}}, "x", Reason::StaleNode, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DocumentPayload payload = load_payload(c.text);
        const std::string before = dumped(payload);
        auto made = make_alias_at(payload.documents.front(), c.path, c.name);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().reason, c.reason);
        EXPECT_EQ(made.error().name, c.refused_name);
        EXPECT_EQ(dumped(payload), before);
        payload.edited = true;
        EXPECT_EQ(written(payload), c.text);
    }
}

TEST(MakeAliasAt, AKeyTurnedAliasLeavesItsMappingsKeyIndex) {
    DocumentPayload payload = load_payload(many_keys(20, "k0: &x 0\n"));
    YamlNode& root = payload.documents.front();
    ASSERT_EQ(find_key_pair(root, "k5", 0), 5u);  // builds the index
    ASSERT_NE(existing_key_index(root), nullptr);
    ASSERT_TRUE(make_alias_at(root, NodePath{KeyNodeSegment{"k5", 0}}, "x"));
    EXPECT_FALSE(find_key_pair(root, "k5", 0));
    EXPECT_EQ(find_key_pair(root, "k6", 0), 6u);
}

TEST(DeletePairs, RemovesThePairsAndMarksTheMapping) {
    struct Case {
        const char* text;
        std::vector<std::size_t> positions;
        const char* written;
    };
    const Case cases[] = {
        {"a: 1\nb: 2\nc: 3\n", {1}, "a: 1\nc: 3\n"},
        // Every pair of a duplicated key.
        {"a: 1\nb: 2\nc: 3\nb: 4\n", {1, 3}, "a: 1\nc: 3\n"},
        // An anchor that no alias uses, an anchor deleted with its alias.
        {"a: &x 1\nb: 2\n", {0}, "b: 2\n"},
        {"a: &x 1\nb: *x\nc: 3\n", {0, 1}, "c: 3\n"},
        // The alias binds to an earlier definition of the name.
        {"a: &x 1\nb: &x 2\nc: *x\n", {1}, "a: &x 1\nc: *x\n"},
        {"a: 1\n", {}, "a: 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DocumentPayload payload = load_payload(c.text);
        payload.edited = true;
        YamlNode& root = payload.documents.front();
        ASSERT_TRUE(delete_pairs(root, root, c.positions));
        EXPECT_EQ(root.comments.modified, !c.positions.empty());
        EXPECT_EQ(written(payload), c.written);
    }
}

TEST(DeletePairs, RefusesWhenAnAliasLosesItsAnchorAndPutsEveryPairBack) {
    struct Case {
        const char* text;
        NodePath mapping;
        std::vector<std::size_t> positions;
        const char* name;
    };
    const Case cases[] = {
        {"a: &x 1\nb: *x\n", {}, {0}, "x"},
        // Anchors on keys and deep inside values.
        {"&k a: 1\nb: *k\n", {}, {0}, "k"},
        {"a: {b: [&x 1]}\nc: *x\n", {}, {0}, "x"},
        {"m: {a: &x 1, b: 2}\nc: *x\n", key_path({"m"}), {0}, "x"},
        // Several pairs, only one of them harmful: all of them stay.
        {"a: &x 1\nb: 2\na: 3\nc: *x\n", {}, {0, 2}, "x"},
        {"a: 0\nb: &x 1\nc: 2\nd: *x\n", {}, {0, 1, 2}, "x"},
        // A definition of the name after the alias does not bind it.
        {"a: &x 1\nb: *x\nc: &x 2\n", {}, {0}, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DocumentPayload payload = load_payload(c.text);
        const std::string before = dumped(payload);
        YamlNode& root = payload.documents.front();
        YamlNode* mapping = walk_path(root, c.mapping);
        ASSERT_NE(mapping, nullptr);
        auto deleted = delete_pairs(root, *mapping, c.positions);
        ASSERT_FALSE(deleted);
        EXPECT_EQ(deleted.error().reason, Reason::DanglingAlias);
        EXPECT_EQ(deleted.error().name, c.name);
        EXPECT_EQ(dumped(payload), before);
        payload.edited = true;
        EXPECT_EQ(written(payload), c.text);
    }
}

TEST(DeletePairs, KeepsTheKeyIndexInStep) {
    DocumentPayload payload = load_payload(many_keys(20, "k0: &x 0\n") + "last: *x\n");
    YamlNode& root = payload.documents.front();
    ASSERT_EQ(find_key_pair(root, "k8", 0), 8u);  // builds the index
    const KeyIndex* index = existing_key_index(root);
    ASSERT_NE(index, nullptr);
    const std::vector<std::size_t> harmless{3, 7};
    ASSERT_TRUE(delete_pairs(root, root, harmless));
    // Told of the change, not dropped (an index that missed a change is
    // made again, from every pair).
    EXPECT_EQ(existing_key_index(root), index);
    EXPECT_FALSE(find_key_pair(root, "k3", 0));
    EXPECT_FALSE(find_key_pair(root, "k7", 0));
    EXPECT_EQ(find_key_pair(root, "k8", 0), 6u);
    EXPECT_EQ(find_key_pair(root, "last", 0), 18u);
    // A refused deletion leaves the index as it was.
    const std::vector<std::size_t> harmful{0, 1};
    ASSERT_FALSE(delete_pairs(root, root, harmful));
    EXPECT_EQ(existing_key_index(root), index);
    EXPECT_EQ(find_key_pair(root, "k0", 0), 0u);
    EXPECT_EQ(find_key_pair(root, "k1", 0), 1u);
    EXPECT_EQ(find_key_pair(root, "k8", 0), 6u);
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
