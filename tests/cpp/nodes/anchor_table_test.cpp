// The anchor table: the first definition of each name, aliases expanded in
// the copies, and the two limits that keep alias bombs cheap.
#include "nodes/anchor_table.hpp"

#include <gtest/gtest.h>

#include <string>

#include "nodes/composer.hpp"
#include "nodes/node_dump.hpp"

namespace ostrel {
namespace {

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

TEST(AnchorTable, CopiesTheFirstDefinitionWithAliasesExpanded) {
    const std::string text = "a: &x [1, 2]\nb: &y {k: *x}\n[&z q]: v\n---\nc: &x other\n";
    auto roots = parse_roundtrip_documents(text);
    ASSERT_TRUE(roots.has_value());
    const AnchorTable table = build_anchor_table(*roots);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(dump_yaml_node(table.at("x")), "seq @0:6-0:6\n  - plain \"1\" @0:7-0:8\n  - plain \"2\" @0:10-0:11\n");
    // The alias inside y is the copy of x; the copy of a collection keeps no
    // anchor, comments or layout.
    EXPECT_EQ(dump_yaml_node(table.at("y")),
              "map @1:6-1:6\n  ? plain \"k\" @1:7-1:8\n  : seq @0:6-0:6\n    - plain \"1\" @0:7-0:8\n"
              "    - plain \"2\" @0:10-0:11\n");
    // An anchor inside a key that is a collection is there too.
    EXPECT_EQ(dump_yaml_node(table.at("z")), "plain \"q\" @2:4-2:5 &z\n");
}

TEST(AnchorTable, AliasChainsStopAtTheHopLimit) {
    std::string text = "- &a0 x\n";
    for (int i = 1; i <= 101; ++i) {
        text += "- &a" + std::to_string(i) + " [*a" + std::to_string(i - 1) + "]\n";
    }
    auto roots = parse_roundtrip_documents(text);
    ASSERT_TRUE(roots.has_value());
    const AnchorTable table = build_anchor_table(*roots);
    // a100 reaches the scalar through 100 hops; a101's innermost is a placeholder.
    const YamlNode* node = &table.at("a100");
    for (int i = 0; i < 100; ++i) node = &node->items().front();
    EXPECT_TRUE(node->is(NodeType::Scalar));
    node = &table.at("a101");
    for (int i = 0; i < 101; ++i) node = &node->items().front();
    EXPECT_TRUE(node->is(NodeType::Null));
    EXPECT_EQ(node->end_offset, node->span.offset);
}

TEST(AnchorTable, AliasBombsStopAtTheBudget) {
    std::string text = "a0: &a0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i < 10; ++i) {
        std::string list;
        for (int j = 0; j < 10; ++j) list += (j ? ", *a" : "*a") + std::to_string(i - 1);
        text += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + list + "]\n";
    }
    auto roots = parse_roundtrip_documents(text);
    ASSERT_TRUE(roots.has_value());
    const AnchorTable table = build_anchor_table(*roots);
    std::size_t copied = 0;
    for (const auto& [name, node] : table) copied += count_nodes(node);
    // Every copied node took one unit (aliases too); placeholders are extra.
    EXPECT_GT(copied, 500'000u);
    EXPECT_LT(copied, 2 * static_cast<std::size_t>(kAnchorCopyBudget));
}

}  // namespace
}  // namespace ostrel
