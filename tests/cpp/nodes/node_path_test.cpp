// Paths into node trees: steps by key text and rank, by position, onto key
// nodes, and the searches that make paths.
#include "nodes/node_path.hpp"

#include <gtest/gtest.h>

#include <string>

#include "nodes/anchor_table.hpp"
#include "nodes/composer.hpp"

namespace ostrel {
namespace {

// The trees borrow `text`, which must outlive them.
std::vector<YamlNode> parse(std::string_view text) {
    // A parse failure is recorded as a test failure rather than aborting, and an empty list of
    // roots is returned in its place.
    auto roots = parse_roundtrip_documents(text);
    EXPECT_TRUE(roots.has_value());
    return roots ? std::move(*roots) : std::vector<YamlNode>{};
}

std::string text_at(const YamlNode& root, const NodePath& path) {
    const YamlNode* node = walk_path(root, path);
    if (!node) return "<none>";
    if (!node->is(NodeType::Scalar)) return "<collection>";
    return std::string(node->scalar().text.view());
}

TEST(NodePath, KeyStepsNameSameTextPairsByRankFromTheLast) {
    // Three keys share the text "1" (double-quoted, plain, single-quoted), so their tag or quoting
    // does not keep them apart. The collection key [x] has no text.
    const std::string text("\"1\": a\n1: b\n'1': c\n[x]: d\nl: [p, q]\n");
    const auto roots = parse(text);
    const YamlNode& root = roots.front();
    // Rank 0 is the last pair with the text, so ranks 0, 1 and 2 give c, b and a, and rank 3 runs
    // past the first.
    EXPECT_EQ(text_at(root, {KeySegment{"1", 0}}), "c");
    EXPECT_EQ(text_at(root, {KeySegment{"1", 1}}), "b");
    EXPECT_EQ(text_at(root, {KeySegment{"1", 2}}), "a");
    EXPECT_EQ(text_at(root, {KeySegment{"1", 3}}), "<none>");
    // A KeyNodeSegment lands on the key node itself: rank 2 is the first pair's key, whose text is
    // "1".
    EXPECT_EQ(text_at(root, {KeyNodeSegment{"1", 2}}), "1");
    // key_rank maps a pair position back to its rank, so position 0 (first of three) is rank 2 and
    // position 2 is rank 0.
    EXPECT_EQ(key_rank(root, 0), 2u);
    EXPECT_EQ(key_rank(root, 2), 0u);
    EXPECT_EQ(text_at(root, {KeySegment{"l", 0}, IndexSegment{1}}), "q");
    EXPECT_EQ(text_at(root, {KeySegment{"l", 0}, IndexSegment{2}}), "<none>");
    // Position steps into a mapping and key steps into a sequence reach nothing, and a collection
    // key is not named by its source text.
    EXPECT_EQ(text_at(root, {IndexSegment{0}}), "<none>");
    EXPECT_EQ(text_at(root, {KeySegment{"l", 0}, KeySegment{"0", 0}}), "<none>");
    EXPECT_EQ(text_at(root, {KeySegment{"[x]", 0}}), "<none>");
}

TEST(NodePath, SearchesReachWhatPathsAddress) {
    // The anchor v is defined three times, as a's value, as c's first item and as d's value. The
    // *v in b binds to the first definition and the *v inside c binds to the second.
    const std::string text("? &k a\n: &v 1\nb: *v\n[&s x]: y\nc: [&v 2, *v]\nd: &v 3\n");
    const auto roots = parse(text);
    const YamlNode& root = roots.front();
    EXPECT_EQ(anchor_definition_path(root, "k"), std::optional<NodePath>(NodePath{KeyNodeSegment{"a", 0}}));
    // With several definitions of one name, the path is that of the first one in document order.
    EXPECT_EQ(anchor_definition_path(root, "v"), std::optional<NodePath>(NodePath{KeySegment{"a", 0}}));
    // An anchor inside a collection key is out of reach.
    EXPECT_EQ(anchor_definition_path(root, "s"), std::nullopt);
    const auto definitions = list_anchor_definitions(root);
    // Four definitions: k, v under a, v in c and v under d. The s inside the collection key is not
    // listed.
    ASSERT_EQ(definitions.size(), 4u);
    EXPECT_EQ(definitions[2].second, (NodePath{KeySegment{"c", 0}, IndexSegment{0}}));
    EXPECT_EQ(definitions[3].first, "v");
    const AliasBindings bindings = AliasBindings::of_document(root);
    const YamlNode* first_v = walk_path(root, {KeySegment{"a", 0}});
    const std::vector<NodePath> expected{NodePath{KeySegment{"b", 0}}};
    // Only the alias at b is bound to a's value, because the alias in c's list comes after v was
    // defined again.
    EXPECT_EQ(find_alias_paths(root, first_v, bindings), expected);
    const YamlNode* item_v = walk_path(root, {KeySegment{"c", 0}, IndexSegment{0}});
    EXPECT_EQ(path_to_node(root, item_v), std::optional<NodePath>(NodePath{KeySegment{"c", 0}, IndexSegment{0}}));
    EXPECT_EQ(find_alias_paths(root, item_v, bindings).size(), 1u);
}

TEST(NodePath, AnEmptyKeyIsNamedByTheEmptyText) {
    // The keys "? &k" (empty, anchored) and '' both have the empty text. The empty key inside the
    // collection key {: 3} takes no part in naming.
    const std::string text("? &k\n: &v 1\n'': 2\n{: 3}: x\nb: *v\n");
    const auto roots = parse(text);
    const YamlNode& root = roots.front();
    // Counting from the last, '' is rank 0 and the anchored empty key is rank 1.
    EXPECT_EQ(text_at(root, {KeySegment{"", 0}}), "2");
    EXPECT_EQ(text_at(root, {KeySegment{"", 1}}), "1");
    EXPECT_EQ(text_at(root, {KeySegment{"", 2}}), "<none>");
    EXPECT_EQ(key_rank(root, 0), 1u);
    const YamlNode* key = walk_path(root, {KeyNodeSegment{"", 1}});
    ASSERT_NE(key, nullptr);
    // The bare empty key is a Null node, not an empty Scalar, yet text steps still name it.
    EXPECT_TRUE(key->is(NodeType::Null));
    // Its anchors are found where the path reaches them; the empty key inside
    // a collection key stays out of reach.
    EXPECT_EQ(anchor_definition_path(root, "k"), std::optional<NodePath>(NodePath{KeyNodeSegment{"", 1}}));
    EXPECT_EQ(anchor_definition_path(root, "v"), std::optional<NodePath>(NodePath{KeySegment{"", 1}}));
    const AliasBindings bindings = AliasBindings::of_document(root);
    const std::vector<NodePath> expected{NodePath{KeySegment{"b", 0}}};
    EXPECT_EQ(find_alias_paths(root, walk_path(root, {KeySegment{"", 1}}), bindings), expected);
}

TEST(NodePath, SearchPathsOfSameTextKeysCarryTheirRank) {
    const std::string text("k: &a 1\nk: &b 2\n");
    const auto roots = parse(text);
    const YamlNode& root = roots.front();
    const auto definitions = list_anchor_definitions(root);
    ASSERT_EQ(definitions.size(), 2u);
    // Both keys read "k", so the first pair's anchor gets rank 1 in its path, and each listed path
    // reaches its own value.
    EXPECT_EQ(definitions[0].second, (NodePath{KeySegment{"k", 1}}));
    EXPECT_EQ(text_at(root, definitions[0].second), "1");
    EXPECT_EQ(text_at(root, definitions[1].second), "2");
}

TEST(NodePath, AnAliasKeyIsNamedByItsAliasAndFoundAsWhatItReads) {
    // Small mappings are scanned, large ones answer from their key index.
    std::string padding;
    for (int i = 0; i < 20; ++i) padding += "p" + std::to_string(i) + ": " + std::to_string(i) + "\n";
    // The mapping is run once as is and once after twenty padding pairs, and both runs must give
    // the same answers.
    for (const std::string& before : {std::string(), padding}) {
        SCOPED_TRACE(before.empty() ? "scanned" : "indexed");
        const std::string text = before + "&a x: 1\nb: &b y\n*a : 2\n*b : 3\ny: 4\n*a : 5\nc: &c [1]\n*c : 6\n? &e\n: 7\n*e : 8\n";
        const auto roots = parse(text);
        const YamlNode& root = roots.front();
        AnchorTable anchors(root);
        auto found = [&](std::string_view key) -> std::string {
            const auto slot = find_key_slot_as_read(root, key, anchors);
            if (!slot) return "<none>";
            const KeySegment segment = key_segment(root, *slot);
            return segment.text + (segment.alias_key ? "*" : "") + std::to_string(segment.rank) + "=" +
                   text_at(root, {segment});
        };
        // The last pair that reads as the text, named by its own key.
        EXPECT_EQ(found("x"), "a*0=5");
        EXPECT_EQ(found("y"), "y0=4");
        EXPECT_EQ(found(""), "e*0=8");
        // An alias of a collection reads as no text, nor as its name.
        EXPECT_EQ(found("[1]"), "<none>");
        EXPECT_EQ(found("c"), "c0=<collection>");
        EXPECT_EQ(found("a"), "<none>");
        // Steps by text name the Scalar keys, steps by alias name the aliases.
        EXPECT_EQ(text_at(root, {KeySegment{"x", 0}}), "1");
        // With the alias flag set, ranks count only the *a keys from the last: rank 1 is "*a : 2"
        // and rank 2 runs past the first.
        EXPECT_EQ(text_at(root, {KeySegment{"a", 1, true}}), "2");
        EXPECT_EQ(text_at(root, {KeySegment{"a", 2, true}}), "<none>");
        EXPECT_EQ(text_at(root, {KeySegment{"b", 0}}), "y");
        const YamlNode* key = walk_path(root, {KeyNodeSegment{"a", 0, true}});
        ASSERT_NE(key, nullptr);
        EXPECT_TRUE(key->is(NodeType::Alias));
    }
}

}  // namespace
}  // namespace ostrel
