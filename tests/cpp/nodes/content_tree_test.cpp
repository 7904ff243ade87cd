// Content trees against node trees of the same text: the same shape, kinds,
// texts, anchors and positions, node for node (empty and absent nodes
// included, which annotated values never show), and the same failures.

#include "nodes/content_tree.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nodes/composer.hpp"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

std::string place(NodeType type, const Span& span, std::uint32_t end_offset, std::uint32_t end_line,
                  std::uint32_t end_column) {
    return std::to_string(static_cast<int>(type)) + " at " + std::to_string(span.offset) + "@" +
           std::to_string(span.line) + ":" + std::to_string(span.column) + " to " + std::to_string(end_offset) + "@" +
           std::to_string(end_line) + ":" + std::to_string(end_column);
}

// The first node where the two trees differ, described; empty when none.
std::string first_difference(const YamlNode& yaml_root, const ContentNode& content_root) {
    std::vector<std::pair<const YamlNode*, const ContentNode*>> work{{&yaml_root, &content_root}};
    while (!work.empty()) {
        const auto [y, c] = work.back();
        work.pop_back();
        const std::string expected = place(y->type(), y->span, y->end_offset, y->end_line, y->end_column);
        const std::string got = place(c->type(), c->span, c->end_offset, c->end_line, c->end_column);
        if (expected != got) return "node tree " + expected + ", content tree " + got;
        if (y->anchor.has_value() != c->anchor.has_value() || (y->anchor && *y->anchor != *c->anchor))
            return "anchors differ at " + expected;
        if (y->is(NodeType::Scalar) && y->scalar().text.view() != c->text) return "texts differ at " + expected;
        if (y->is(NodeType::Alias) && y->alias_name().view() != c->text) return "alias names differ at " + expected;
        if (y->is(NodeType::Sequence)) {
            if (y->items().size() != c->items().size()) return "item counts differ at " + expected;
            for (std::size_t i = y->items().size(); i-- > 0;) work.emplace_back(&y->items()[i], &c->items()[i]);
        } else if (y->is(NodeType::Mapping)) {
            if (y->pairs().size() != c->pairs().size()) return "pair counts differ at " + expected;
            for (std::size_t i = y->pairs().size(); i-- > 0;) {
                work.emplace_back(&y->pairs()[i].value, &c->pairs()[i].value);
                work.emplace_back(&y->pairs()[i].key, &c->pairs()[i].key);
            }
        }
    }
    return {};
}

void expect_same_trees(std::string_view text, const std::string& name) {
    auto nodes = compose_documents(text);
    auto content = compose_content(text);
    ASSERT_EQ(nodes.has_value(), content.has_value()) << name;
    if (!nodes) {
        EXPECT_EQ(nodes.error().message, content.error().message) << name;
        EXPECT_EQ(nodes.error().span, content.error().span) << name;
        return;
    }
    ASSERT_EQ(nodes->size(), content->documents.size()) << name;
    for (std::size_t i = 0; i < nodes->size(); ++i) {
        const std::string difference = first_difference((*nodes)[i], content->documents[i]);
        EXPECT_TRUE(difference.empty()) << name << ", document " << i << ": " << difference;
    }
}

// Texts whose positions are easy to get wrong: line breaks of every kind,
// wide characters, empty and absent nodes in every place, keys that begin
// with properties, aliases or flow collections (their events carry the
// key's line and column but the ":" offset), flow pairs, nodes of
// properties only.
TEST(ContentTree, PlacesNodesAsTheComposer) {
    const std::vector<std::string> texts = {
        "a: 1\r\nb:\r\n  - x\r\n  - |\r\n    y\r\n    z\r\nc: 'q\r\n  r'\r\n",
        "a: 1\rb: [x,\r y]\rc: 'q\r  r'\rd: p\r  s\r",
        "\xEF\xBB\xBF" "&a k: v\n",
        "\xC3\xA9t\xC3\xA9: \xF0\x9F\x98\x80 x\n\xE4\xB8\xAD: [\xC3\xA9, {\xC3\xBC: \xC3\xB6}]\n",
        "a:\nb: []\nc: {}\n? d\n",
        "- \n-\n- - \n",
        "[a: , : b, ? c, {d: }, {: e}]\n",
        "[&a k: v, !t : w, ? , [x]: y, {z: 1}: , *a : q]\n",
        "? a\n: 1\n? b\n? |\n  c\n: 2\n",
        "a: !t\nb: !!str\n--- !x\n--- !!map {}\n---\n...\n---\n",
        "- !t\n- &x\n- &y !u\n",
        "&a k: v\n!t k2: v2\n*a : x\n[a]: b\n{c: d}: e\n",
        "a:\r  &x b: c\r\n  ? d\r  : e\r",
        "a:\n- 1\n- - 2\n  - 3\nb: c\n",
        "a: >-\n  x\n\n  y\nb: >+\n  z\n\n",
        "top: &t\n  - [a, b,\n     c]\n  - {x: 1,\n     y: }\n",
        "{a: *unknown}\n",
        "[a, b\n",
    };
    for (std::size_t i = 0; i < texts.size(); ++i) expect_same_trees(texts[i], "text " + std::to_string(i));
}

// A block entry without its ":" is refused as the composer refuses it,
// whatever it begins with.
TEST(ContentTree, EntriesWithoutColonAreRefused) {
    for (std::string_view text : {"a: 1\n!t b\n", "a: 1\n&x\n", "a: 1\n{x: 1}\n", "? a\n!t [b]\n"}) {
        auto content = compose_content(text);
        ASSERT_FALSE(content.has_value()) << text;
        EXPECT_EQ(content.error().message, "expected ':' after mapping key") << text;
        EXPECT_EQ(content.error().span.line, 1u) << text;
        EXPECT_EQ(content.error().span.column, 0u) << text;
        expect_same_trees(text, std::string(text));
    }
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every benchmark file and every suite input, valid or not.
TEST(ContentTree, PlacesCorpusNodesAsTheComposer) {
    const fs::path shared(OSTREL_SHARED_DIR);
    std::vector<fs::path> files;
    if (fs::exists(shared / "bench-data"))
        for (const auto& entry : fs::directory_iterator(shared / "bench-data"))
            if (entry.path().extension() == ".yaml" || entry.path().extension() == ".yml")
                files.push_back(entry.path());
    const fs::path suite = shared / "testdata" / "yaml-test-suite";
    if (fs::exists(suite))
        for (const auto& entry : fs::recursive_directory_iterator(suite))
            if (entry.path().filename() == "in.yaml") files.push_back(entry.path());
    if (files.empty()) GTEST_SKIP() << "no corpus in " << shared;
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) expect_same_trees(read_file(file), file.string());
}

}  // namespace
}  // namespace ostrel
