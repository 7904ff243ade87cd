// Expanded trees nest far deeper than one file may: a chain of 50 files of
// 900 levels each is expanded, walked and freed on a thread with a small
// stack.
#include <gtest/gtest.h>

#include <string>

#include "expansion_harness.hpp"
#include "nodes/small_stack.hpp"

namespace ostrel {
namespace {

using testing::Loader;
using testing::TempTree;

// `levels` nested one-item block sequences around `leaf`.
std::string nested_text(int levels, const std::string& leaf) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += "[";
    text += leaf;
    for (int i = 0; i < levels; ++i) text += "]";
    return text + "\n";
}

TEST(DeepExpansion, FiftyFilesOfNineHundredLevelsOnASmallStack) {
    TempTree tree;
    tree.dir("conf");
    constexpr int kFiles = 50;
    constexpr int kLevels = 900;
    for (int i = 1; i <= kFiles; ++i) {
        std::string leaf = i < kFiles ? "!include f" + std::to_string(i + 1) + ".yaml" : "bottom";
        tree.file("conf/f" + std::to_string(i) + ".yaml", nested_text(kLevels, leaf));
    }
    Loader load(tree);
    testing::run_on_small_stack(128 * 1024, [&] {
        auto loaded = load.load("!include f1.yaml\n");
        ASSERT_TRUE(loaded) << loaded.error().message;
        // Down to the bottom without recursion.
        const YamlNode* node = &loaded->documents[0];
        int depth = 0;
        while (node->is(NodeType::Sequence)) {
            ASSERT_EQ(node->items().size(), 1u);
            node = &node->items()[0];
            ++depth;
        }
        EXPECT_EQ(depth, kFiles * kLevels);
        ASSERT_TRUE(node->is(NodeType::Scalar));
        EXPECT_EQ(node->scalar().text.view(), "bottom");
        // Freed here, on the small stack.
    });
}

}  // namespace
}  // namespace ostrel
