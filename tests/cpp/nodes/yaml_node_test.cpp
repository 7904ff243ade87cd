/*
 * Checks that trees nested far deeper than a small thread stack can be copied, dropped and
 * overwritten, that a copy carries every per-node field, and that a node may be replaced by one of
 * its own children. The deep cases run inside `run_on_small_stack` with 64 KiB, so a copy or free
 * that recursed once per level of 100000 levels would run out of stack instead of passing.
 */
#include "nodes/yaml_node.hpp"

#include <gtest/gtest.h>

#include "small_stack.hpp"

namespace ostrel {
namespace {

// A plain-style scalar with owned text, used for the leaves and keys of every tree built here.
YamlNode scalar(std::string_view text) { return YamlNode(ScalarContent{Text::own(text), ScalarStyle::Plain}); }

// A sequence nested `depth` levels with a scalar at the bottom.
YamlNode nested(std::size_t depth) {
    // Built inside out: each pass makes the current node the only item of a new sequence, so
    // `nested(3)` is [[[leaf]]] with the scalar three sequences down.
    YamlNode node = scalar("leaf");
    for (std::size_t i = 0; i < depth; ++i) {
        YamlNode parent(SequenceContent{});
        parent.items().push_back(std::move(node));
        node = std::move(parent);
    }
    return node;
}

using testing::run_on_small_stack;

TEST(YamlNode, DeepTreesCopyAndFreeOnASmallStack) {
    run_on_small_stack(64 * 1024, [] {
        YamlNode root = nested(100000);
        // The original is dropped before the copy is read, so the walk below reads only what the
        // copy holds.
        YamlNode copy = copy_yaml_node(root);
        drop_yaml_node_tree(std::move(root));
        const YamlNode* at = &copy;
        std::size_t depth = 0;
        // Descends by loop rather than recursion, counting sequence levels until the scalar is
        // reached; 100000 wraps give a depth of exactly 100000.
        while (at->is(NodeType::Sequence)) {
            at = &at->items()[0];
            ++depth;
        }
        EXPECT_EQ(depth, 100000u);
        EXPECT_EQ(at->scalar().text, "leaf");
        // Replacing a deep tree by assignment frees it without recursion too.
        copy = nested(100000);
    });
}

TEST(YamlNode, CopyKeepsEveryField) {
    YamlNode map(MappingContent{});
    YamlNode key = scalar("k");
    key.explicit_key = true;
    YamlNode value = scalar("v");
    value.anchor = "a";
    value.tag = "!!str";
    value.comments.head = {"above"};
    value.comments.inline_comment = "after";
    value.comments.inline_spaces = 2;
    value.source = IncludeSource{"!include", "x.yaml", 3};
    map.pairs().push_back(NodePair{std::move(key), std::move(value)});
    map.explicit_start = true;
    map.directives = {"YAML 1.2"};
    map.span = Span{1, 2, 3, 4};

    YamlNode copy = copy_yaml_node(map);
    ASSERT_EQ(copy.pairs().size(), 1u);
    EXPECT_TRUE(copy.explicit_start);
    EXPECT_EQ(copy.directives, std::vector<std::string>{"YAML 1.2"});
    EXPECT_EQ(copy.span, (Span{1, 2, 3, 4}));
    EXPECT_TRUE(copy.pairs()[0].key.explicit_key);
    const YamlNode& v = copy.pairs()[0].value;
    EXPECT_EQ(v.scalar().text, "v");
    EXPECT_EQ(v.anchor, "a");
    EXPECT_EQ(v.tag, "!!str");
    EXPECT_EQ(v.comments.head, std::vector<std::string>{"above"});
    EXPECT_EQ(v.comments.inline_comment, "after");
    EXPECT_EQ(v.comments.inline_spaces, 2u);
    EXPECT_EQ(v.source, (IncludeSource{"!include", "x.yaml", 3}));
}

TEST(YamlNode, WideMappingIsFreed) {
    YamlNode map(MappingContent{});
    // Width rather than depth: 10000 pairs, each value three sequences deep.
    for (int i = 0; i < 10000; ++i) map.pairs().push_back(NodePair{scalar("k"), nested(3)});
    drop_yaml_node_tree(std::move(map));
}

}  // namespace
}  // namespace ostrel

namespace ostrel {
namespace {

TEST(YamlNode, ReplacingANodeByItsOwnChild) {
    YamlNode root = nested(3);
    // Assigning a child to the node that holds it: two such steps strip the two outer levels of
    // [[[leaf]]] and leave [leaf].
    root = std::move(root.items()[0]);
    root = std::move(root.items()[0]);
    ASSERT_TRUE(root.is(NodeType::Sequence));
    EXPECT_EQ(root.items()[0].scalar().text, "leaf");
}

}  // namespace
}  // namespace ostrel
