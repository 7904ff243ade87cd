// Alias bindings and the anchor table: which definition each alias stands
// for, the copies made for writing, and the two limits that keep alias bombs
// cheap.
#include "nodes/anchor_table.hpp"

#include <gtest/gtest.h>

#include <string>

#include "nodes/composer.hpp"
#include "support/node_dump.hpp"

namespace ostrel {
namespace {

// The trees borrow `text`, which must outlive them.
std::vector<YamlNode> parse(std::string_view text) {
    auto roots = parse_roundtrip_documents(text);
    EXPECT_TRUE(roots.has_value());
    return roots ? std::move(*roots) : std::vector<YamlNode>{};
}

const YamlNode& value_of(const YamlNode& mapping, std::string_view key) {
    for (const NodePair& pair : mapping.pairs()) {
        if (pair.key.is(NodeType::Scalar) && pair.key.scalar().text == key) return pair.value;
    }
    ADD_FAILURE() << "no key " << key;
    return mapping;
}

// Nodes below `node`, itself included.
std::size_t count_nodes(const YamlNode& node) {
    std::size_t count = 0;
    std::vector<const YamlNode*> work{&node};
    while (!work.empty()) {
        const YamlNode* at = work.back();
        work.pop_back();
        ++count;
        if (at->is(NodeType::Sequence)) {
            for (const YamlNode& item : at->items()) work.push_back(&item);
        } else if (at->is(NodeType::Mapping)) {
            for (const NodePair& pair : at->pairs()) {
                work.push_back(&pair.key);
                work.push_back(&pair.value);
            }
        }
    }
    return count;
}

TEST(AliasBindings, AnAliasStandsForTheDefinitionCompletedLastBeforeIt) {
    const std::string text("a: &x 1\nb: *x\nc: &x 2\nd: *x\ne: &y [&y 3, *y]\nf: *y\n");
    const auto roots = parse(text);
    const YamlNode& root = roots.front();
    const AliasBindings bindings = AliasBindings::of_document(root);
    EXPECT_EQ(bindings.alias_count(), 4u);
    EXPECT_EQ(bindings.definition(value_of(root, "b")), &value_of(root, "a"));
    EXPECT_EQ(bindings.definition(value_of(root, "d")), &value_of(root, "c"));
    // Inside e the outer node is not complete yet: *y is the item before it;
    // after e, the outer node is the last one completed (as the plain
    // decoder reads it).
    const YamlNode& e = value_of(root, "e");
    EXPECT_EQ(bindings.definition(e.items()[1]), &e.items()[0]);
    EXPECT_EQ(bindings.definition(value_of(root, "f")), &e);
}

TEST(AliasBindings, EachDocumentBindsItsOwnAliases) {
    const std::string text("a: &x 1\nb: *x\n---\nc: &x 2\nd: *x\n");
    auto roots = parse(text);
    const AliasBindings second = AliasBindings::of_document(roots[1]);
    EXPECT_EQ(second.definition(value_of(roots[1], "d")), &value_of(roots[1], "c"));
    EXPECT_EQ(second.definition(value_of(roots[0], "b")), nullptr);
    // An anchor renamed after loading leaves its aliases bound to nothing.
    roots[0].pairs()[0].value.anchor = "other";
    EXPECT_EQ(AliasBindings::of_document(roots[0]).definition(value_of(roots[0], "b")), nullptr);
}

TEST(AnchorTable, KeepsItsBindingsWhereTheOwnerSays) {
    const std::string text("a: &x 1\nb: *x\n");
    const auto roots = parse(text);
    std::unique_ptr<const AliasBindings> kept;
    {
        AnchorTable table(roots.front(), &kept);
        EXPECT_EQ(kept, nullptr);  // nothing is built before an alias is followed
        EXPECT_NE(table.definition(value_of(roots.front(), "b")), nullptr);
    }
    ASSERT_NE(kept, nullptr);
    const AliasBindings* built = kept.get();
    AnchorTable again(roots.front(), &kept);
    again.bindings();
    EXPECT_EQ(kept.get(), built);
}

TEST(AnchorTable, CopiesStopAtTheHopLimit) {
    std::string text = "a0: &a0 x\n";
    for (int i = 1; i <= 101; ++i) {
        text += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [*a" + std::to_string(i - 1) + "]\n";
    }
    const auto roots = parse(text);
    const YamlNode& root = roots.front();
    const AliasBindings bindings = AliasBindings::of_document(root);
    // a100 reaches the scalar through 100 hops; a101's innermost is a placeholder.
    std::uint32_t budget = kAnchorCopyBudget;
    const YamlNode a100 = copy_for_detach(value_of(root, "a100"), bindings, 0, budget);
    const YamlNode* node = &a100;
    for (int i = 0; i < 100; ++i) node = &node->items().front();
    EXPECT_TRUE(node->is(NodeType::Scalar));
    const YamlNode a101 = copy_for_detach(value_of(root, "a101"), bindings, 0, budget);
    node = &a101;
    for (int i = 0; i < 101; ++i) node = &node->items().front();
    EXPECT_TRUE(node->is(NodeType::Null));
    EXPECT_EQ(node->end_offset, node->span.offset);
}

TEST(AnchorTable, CopiesStopAtTheBudget) {
    std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i < 10; ++i) {
        std::string list;
        for (int j = 0; j < 10; ++j) list += (j ? ", *a" : "*a") + std::to_string(i - 1);
        text += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + list + "]\n";
    }
    const auto roots = parse(text);
    const AliasBindings bindings = AliasBindings::of_document(roots.front());
    std::uint32_t budget = kAnchorCopyBudget;
    const YamlNode copy = copy_for_detach(value_of(roots.front(), "a9"), bindings, 0, budget);
    // Every copied node took one unit (aliases too); placeholders are extra.
    EXPECT_EQ(budget, 0u);
    EXPECT_GT(count_nodes(copy), 500'000u);
    EXPECT_LT(count_nodes(copy), 2 * static_cast<std::size_t>(kAnchorCopyBudget));
}

TEST(AnchorTable, CopiesForDetachKeepTheLayout) {
    const std::string text("a: &a {x: 1}  # note\nb: &l |\n  text\nc: [*a, *l, &z 2]\n");
    const auto roots = parse(text);
    const YamlNode& root = roots.front();
    const AliasBindings bindings = AliasBindings::of_document(root);
    std::uint32_t budget = kAnchorCopyBudget;
    const YamlNode copy = copy_for_detach(value_of(root, "c"), bindings, 0, budget);
    const YamlNode& mapping = copy.items()[0];
    EXPECT_EQ(mapping.style, CollectionStyle::Flow);
    EXPECT_EQ(mapping.comments.inline_comment, std::optional<std::string>("note"));
    EXPECT_FALSE(mapping.anchor.has_value());
    // The block scalar's source belonged to its old indentation.
    EXPECT_EQ(copy.items()[1].scalar().style, ScalarStyle::Literal);
    EXPECT_FALSE(copy.items()[1].comments.raw.has_value());
    EXPECT_FALSE(copy.items()[2].anchor.has_value());
    // Six nodes copied, and one unit for each alias followed.
    EXPECT_EQ(budget, kAnchorCopyBudget - 8);
}

}  // namespace
}  // namespace ostrel
