// Alias bindings and the anchor table: which definition each alias stands
// for, the copies made for writing, and the two limits that make alias bombs
// fail fast.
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

// A directive's result: its content comes from file 1 (with an anchor of
// that file), the directive stood in file 0 with the anchor "x" written on it.
TEST(AliasBindings, AnAnchorWrittenOnADirectiveBindsTheAliasesOfItsFileToNothing) {
    const std::string text("a: &x 1\nd: 2\ne: *x\n");
    auto roots = parse(text);
    YamlNode& root = roots.front();
    YamlNode& d = root.pairs()[1].value;
    d.source = IncludeSource{.tag = "!include",
                             .target = "part.yaml",
                             .target_file_id = 1,
                             .marks = DirectiveMarks{.span = d.span, .anchor = "x"}};
    d.span.file_id = 1;
    d.anchor = "x";
    const YamlNode& e = value_of(root, "e");
    AliasBindings bindings = AliasBindings::of_document(root);
    // Bound to the directive's anchor, not to the earlier definition: it
    // reads nothing.
    EXPECT_EQ(bindings.definition(e), nullptr);
    EXPECT_EQ(bindings.bound_anchor(e), (AliasBindings::BoundAnchor{&d, true}));
    EXPECT_FALSE(bindings.definition_in_secret(e));
    // The anchor counts in the file that holds the directive only.
    d.source->marks.edit().span.file_id = 2;
    bindings = AliasBindings::of_document(root);
    EXPECT_EQ(bindings.definition(e), &value_of(root, "a"));
    EXPECT_EQ(bindings.bound_anchor(e), (AliasBindings::BoundAnchor{&value_of(root, "a"), false}));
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

std::string alias_chain(int links) {
    std::string text = "a0: &a0 x\n";
    for (int i = 1; i <= links; ++i) {
        text += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [*a" + std::to_string(i - 1) + "]\n";
    }
    return text;
}

TEST(AnchorTable, CopiesFailPastTheHopLimit) {
    const std::string text = alias_chain(100);
    const auto roots = parse(text);
    const YamlNode& root = roots.front();
    const AliasBindings bindings = AliasBindings::of_document(root);
    // Detaching an alias of a99 follows it and the 99 inside: the limit.
    ExpansionLimits limits = copy_limits(bindings);
    const auto a99 = copy_for_detach(value_of(root, "a99"), bindings, limits);
    ASSERT_TRUE(a99.has_value());
    const YamlNode* node = &*a99;
    for (int i = 0; i < 99; ++i) node = &node->items().front();
    EXPECT_TRUE(node->is(NodeType::Scalar));
    const auto a100 = copy_for_detach(value_of(root, "a100"), bindings, limits);
    ASSERT_FALSE(a100.has_value());
    EXPECT_EQ(a100.error(), ExpansionLimit::Hops);
}

TEST(AnchorTable, CopiesFailPastTheBudget) {
    std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i < 10; ++i) {
        std::string list;
        for (int j = 0; j < 10; ++j) list += (j ? ", *a" : "*a") + std::to_string(i - 1);
        text += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + list + "]\n";
    }
    const auto roots = parse(text);
    const AliasBindings bindings = AliasBindings::of_document(roots.front());
    ExpansionLimits limits = copy_limits(bindings);
    const auto copy = copy_for_detach(value_of(roots.front(), "a9"), bindings, limits);
    ASSERT_FALSE(copy.has_value());
    EXPECT_EQ(copy.error(), ExpansionLimit::Budget);
    EXPECT_EQ(limits.budget, 0u);
}

TEST(AnchorTable, ALargeCopyWithinTheDocumentsOwnSizeSucceeds) {
    // The definition alone holds more nodes than the budget beyond the text:
    // copying it once is paid for by the text.
    std::string text = "big: &big [";
    const std::uint32_t items = kAliasCopyBudget + 10;
    text.reserve(2 * items + 32);
    for (std::uint32_t i = 0; i < items; ++i) text += i ? ",1" : "1";
    text += "]\ncopy: *big\n";
    const auto roots = parse(text);
    const AliasBindings bindings = AliasBindings::of_document(roots.front());
    ExpansionLimits limits = copy_limits(bindings);
    const auto copy = copy_for_detach(value_of(roots.front(), "big"), bindings, limits);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->items().size(), items);
}

TEST(AnchorTable, CopiesForDetachKeepTheLayout) {
    const std::string text("a: &a {x: 1}  # note\nb: &l |\n  text\nn: &n 0\nc: [*a, *l, &z 2, *n]\n");
    auto roots = parse(text);
    YamlNode& root = roots.front();
    root.pairs()[2].value.anchor = "renamed";
    const AliasBindings bindings = AliasBindings::of_document(root);
    ExpansionLimits limits{100, kMaxAliasHops};
    const auto copied = copy_for_detach(value_of(root, "c"), bindings, limits);
    ASSERT_TRUE(copied.has_value());
    const YamlNode& copy = *copied;
    const YamlNode& mapping = copy.items()[0];
    EXPECT_EQ(mapping.style, CollectionStyle::Flow);
    EXPECT_EQ(mapping.comments.inline_comment, std::optional<std::string>(" note"));
    EXPECT_FALSE(mapping.anchor.has_value());
    EXPECT_EQ(mapping.end_offset, mapping.span.offset);
    // The block scalar's source belonged to its old indentation.
    EXPECT_EQ(copy.items()[1].scalar().style, ScalarStyle::Literal);
    EXPECT_FALSE(copy.items()[1].comments.raw.has_value());
    EXPECT_FALSE(copy.items()[2].anchor.has_value());
    // An alias bound to nothing becomes a Null at its place.
    EXPECT_TRUE(copy.items()[3].is(NodeType::Null));
    EXPECT_EQ(copy.items()[3].span.offset, value_of(root, "c").items()[3].span.offset);
    // One unit per node: the sequence, its four items (aliases too) and the
    // four nodes the two bound aliases bring in.
    EXPECT_EQ(limits.budget, 100u - 9);
}

}  // namespace
}  // namespace ostrel
