// The walk over node trees: the order of visits, skipping and stopping,
// changing nodes on the way, and a deep tree on a small stack.

#include "nodes/tree_walk.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "nodes/composer.hpp"
#include "small_stack.hpp"

namespace ostrel {
namespace {

YamlNode compose_one(std::string_view text) {
    auto roots = parse_roundtrip_documents(text);
    EXPECT_TRUE(roots && roots->size() == 1) << text;
    if (!roots || roots->empty()) return YamlNode();
    return std::move(roots->front());
}

// A scalar's text, "[" or "{" for a collection, "*name" for an alias, "~"
// for a Null.
std::string label(const YamlNode& node) {
    switch (node.type()) {
        case NodeType::Scalar: return std::string(node.scalar().text.view());
        case NodeType::Sequence: return "[";
        case NodeType::Mapping: return "{";
        case NodeType::Alias: return "*" + std::string(node.alias_name().view());
        case NodeType::Null: return "~";
    }
    return "?";
}

// The labels `for_each_node` passed to pre and to post, and what it returned.
struct Trace {
    std::string pre;
    std::string post;
    bool stopped = false;
};

void append(std::string& out, const YamlNode& node) {
    if (!out.empty()) out += ' ';
    out += label(node);
}

template <class Steer>
Trace trace(const YamlNode& root, Steer steer) {
    Trace trace;
    trace.stopped = for_each_node(
        root,
        [&](const YamlNode& node) {
            append(trace.pre, node);
            return steer(node);
        },
        [&](const YamlNode& node) { append(trace.post, node); });
    return trace;
}

constexpr std::string_view kText =
    "a: [b, c]\n"
    "? {d: e}\n"
    ": &x f\n"
    "g: *x\n"
    "h: []\n"
    "i:\n";

TEST(TreeWalk, PreBeforeChildrenPostAfterThemInDocumentOrder) {
    const YamlNode root = compose_one(kText);
    const Trace all = trace(root, [](const YamlNode&) { return WalkStep::Enter; });
    EXPECT_EQ(all.pre, "{ a [ b c { d e f g *x h [ i ~");
    EXPECT_EQ(all.post, "a b c [ d e { f g *x h [ i ~ {");
    EXPECT_FALSE(all.stopped);

    // A pre that returns nothing enters everything.
    std::string pre;
    EXPECT_FALSE(for_each_node(root, [&](const YamlNode& node) { append(pre, node); }));
    EXPECT_EQ(pre, all.pre);

    // A leaf root is one visit of each.
    const YamlNode leaf = compose_one("solo");
    const Trace one = trace(leaf, [](const YamlNode&) { return WalkStep::Enter; });
    EXPECT_EQ(one.pre, "solo");
    EXPECT_EQ(one.post, "solo");
}

TEST(TreeWalk, SkipLeavesOutTheSubtreeButNotItsPost) {
    const YamlNode root = compose_one(kText);
    // The flow collections on the first two lines: [b, c] and {d: e}.
    const Trace skipped = trace(root, [&](const YamlNode& node) {
        return &node != &root && node.is_collection() && node.span.line <= 1 ? WalkStep::Skip : WalkStep::Enter;
    });
    EXPECT_EQ(skipped.pre, "{ a [ { f g *x h [ i ~");
    EXPECT_EQ(skipped.post, "a [ { f g *x h [ i ~ {");
    EXPECT_FALSE(skipped.stopped);

    // Skipping the root walks nothing else.
    const Trace root_only = trace(root, [](const YamlNode&) { return WalkStep::Skip; });
    EXPECT_EQ(root_only.pre, "{");
    EXPECT_EQ(root_only.post, "{");
}

TEST(TreeWalk, StopEndsTheWalkWithoutClosingOpenNodes) {
    const YamlNode root = compose_one(kText);
    struct Case {
        std::string_view stop_at;
        std::string_view pre;
        std::string_view post;
    };
    for (const Case& c : {
             Case{"{", "{", ""},
             Case{"c", "{ a [ b c", "a b"},
             Case{"e", "{ a [ b c { d e", "a b c [ d"},
             Case{"*x", "{ a [ b c { d e f g *x", "a b c [ d e { f g"},
         }) {
        const Trace stopped = trace(root, [&](const YamlNode& node) {
            return label(node) == c.stop_at ? WalkStep::Stop : WalkStep::Enter;
        });
        EXPECT_TRUE(stopped.stopped) << c.stop_at;
        EXPECT_EQ(stopped.pre, c.pre) << c.stop_at;
        EXPECT_EQ(stopped.post, c.post) << c.stop_at;
    }
}

TEST(TreeWalk, AnyNodeStopsAtTheFirstMatch) {
    const YamlNode root = compose_one(kText);
    std::string asked;
    EXPECT_TRUE(any_node(root, [&](const YamlNode& node) {
        append(asked, node);
        return node.anchor.has_value();
    }));
    EXPECT_EQ(asked, "{ a [ b c { d e f");
    EXPECT_TRUE(any_node(root, [](const YamlNode& node) { return node.is(NodeType::Alias); }));
    EXPECT_FALSE(any_node(root, [](const YamlNode& node) { return node.tag.has_value(); }));
}

TEST(TreeWalk, PreMayReplaceTheNodeItIsGiven) {
    YamlNode root = compose_one("- a\n- b\n- c\n");
    // "b" becomes [x, y]: the walk goes on into the new content, and post
    // sees the node as pre left it.
    Trace seen;
    for_each_node(
        root,
        [&](YamlNode& node) {
            append(seen.pre, node);
            if (!node.is(NodeType::Scalar) || node.scalar().text != "b") return;
            YamlNode grown(SequenceContent{});
            for (std::string_view text : {"x", "y"}) {
                grown.items().push_back(YamlNode(ScalarContent{Text::own(text), ScalarStyle::Plain}));
            }
            node = std::move(grown);
        },
        [&](YamlNode& node) { append(seen.post, node); });
    EXPECT_EQ(seen.pre, "[ a b x y c");
    EXPECT_EQ(seen.post, "a x y [ c [");
}

// Alternating sequences and mappings, `depth` collections deep, with the
// scalar "leaf" at the bottom as the value of a mapping or an item.
YamlNode deep_tree(std::size_t depth) {
    YamlNode node(ScalarContent{Text::own("leaf"), ScalarStyle::Plain});
    for (std::size_t i = 0; i < depth; ++i) {
        if (i % 2 == 0) {
            YamlNode mapping(MappingContent{});
            mapping.pairs().push_back(NodePair{YamlNode(ScalarContent{Text::own("k"), ScalarStyle::Plain}),
                                               std::move(node)});
            node = std::move(mapping);
        } else {
            YamlNode sequence(SequenceContent{});
            sequence.items().push_back(std::move(node));
            node = std::move(sequence);
        }
    }
    return node;
}

TEST(TreeWalk, WalksADeepTreeOnASmallStack) {
    testing::run_on_small_stack(64 * 1024, [] {
        constexpr std::size_t kDepth = 100000;
        const YamlNode root = deep_tree(kDepth);
        std::size_t pre_count = 0;
        std::size_t post_count = 0;
        std::size_t level = 0;
        std::size_t deepest = 0;
        const bool stopped = for_each_node(
            root,
            [&](const YamlNode&) {
                ++pre_count;
                deepest = std::max(deepest, ++level);
            },
            [&](const YamlNode&) {
                ++post_count;
                --level;
            });
        EXPECT_FALSE(stopped);
        // Every collection, its mapping keys, and the leaf.
        EXPECT_EQ(pre_count, kDepth + kDepth / 2 + 1);
        EXPECT_EQ(post_count, pre_count);
        EXPECT_EQ(level, 0u);
        EXPECT_EQ(deepest, kDepth + 1);
        EXPECT_TRUE(any_node(root, [](const YamlNode& node) {
            return node.is(NodeType::Scalar) && node.scalar().text == "leaf";
        }));
    });
}

}  // namespace
}  // namespace ostrel
