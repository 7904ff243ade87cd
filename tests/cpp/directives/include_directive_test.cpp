// `!include` through the whole expansion: what it yields, the records it
// leaves, cycles, the two limits, and every error's file and chain.
#include "directives/include_directive.hpp"

#include <gtest/gtest.h>

#include "expansion_harness.hpp"

namespace ostrel {
namespace {

using testing::Loader;
using testing::render;
using testing::TempTree;

class IncludeDirective : public ::testing::Test {
protected:
    void SetUp() override {
        tree.dir("conf");
        tree.dir("conf/sub");
        tree.file("conf/a.yaml", "# lead\n&top {from: a}  # after\n");
        tree.file("conf/empty.yaml", "# only a comment\n");
        tree.file("conf/three.yaml", "one\n--- two\n--- [three\n");  // later documents are not looked at...
        tree.file("conf/sub/inner.yaml", "inner: !include ../a.yaml\n");
        tree.file("conf/sub/missing.yaml", "x:\n  - !include nowhere.yaml\n");
        tree.file("conf/bad.yaml", "a: [1,\n");
        tree.file("conf/outside_link_user.yaml", "- !include link_out.yaml\n");
        tree.file("outside.yaml", "SECRET\n");
        tree.link(tree.path("outside.yaml"), "conf/link_out.yaml");
        tree.link("missing-target.yaml", "conf/dangling.yaml");
    }
    std::string conf(std::string_view rel) const { return tree.path("conf/" + std::string(rel)); }

    TempTree tree;
    Loader load{tree};
};

TEST_F(IncludeDirective, FirstDocumentOrEmptyMapping) {
    EXPECT_EQ(load("[!include a.yaml, !include empty.yaml]\n"), "[&top {from: a}, {}]");
    // ...but a later document that does not even compose fails the file.
    EXPECT_EQ(load("!include three.yaml"), "FileParse: unclosed flow collection at end of input");
    tree.file("conf/three.yaml", "one\n--- two\n--- [three]\n");
    EXPECT_EQ(load("!include three.yaml"), "one");
}

TEST_F(IncludeDirective, ResultKeepsItsDocumentAndRecordsItsSource) {
    auto loaded = load.load("k:\n  !include a.yaml\ne: !include  empty.yaml\n");
    ASSERT_TRUE(loaded) << loaded.error().message;
    ASSERT_EQ(loaded->files.size(), 3u);
    EXPECT_EQ(loaded->files.paths[1], conf("a.yaml"));
    EXPECT_EQ(loaded->files.paths[2], conf("empty.yaml"));
    EXPECT_EQ(loaded->files.sources[1], "# lead\n&top {from: a}  # after\n");

    const YamlNode& included = loaded->documents[0].pairs()[0].value;
    // Its own span in a.yaml, its anchor and comments: what writing it back
    // needs; the directive's place in the loaded text.
    EXPECT_EQ(dump_yaml_node(included, {.positions = true}),
              "map{} @1:5-1:13 file=1 &top head=[\" lead\"] inline=\" after\" spaces=2 "
              "source=(!include \"a.yaml\" 1 at=1:11)\n"
              "  ? plain \"from\" @1:6-1:10 file=1\n"
              "  : plain \"a\" @1:12-1:13 file=1 pad=1\n");
    // An empty file: an empty mapping zero-width at the directive.
    const YamlNode& empty = loaded->documents[0].pairs()[1].value;
    EXPECT_EQ(dump_yaml_node(empty), "map @2:13-2:13 source=(!include \"empty.yaml\" 2)\n");
}

TEST_F(IncludeDirective, NestedIncludesAreRelativeToTheirFile) {
    auto loaded = load.load("- !include sub/inner.yaml\n");
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(render(loaded->documents), "[{inner: &top {from: a}}]");
    // An included file whose root is a directive: the outer source wins and
    // keeps the one it replaced, outermost first.
    tree.file("conf/mid.yaml", "!include sub/inner.yaml\n");
    tree.file("conf/top.yaml", "!include mid.yaml\n");
    auto mid = load.load("!include top.yaml\n");
    ASSERT_TRUE(mid);
    // Each keeps where its directive stood, in the file that holds it.
    const auto at_argument = [](std::uint32_t file_id) {
        return DirectiveMarks{.span = Span{.file_id = file_id, .line = 0, .column = 9, .offset = 9}};
    };
    IncludeSource expected{"!include", "top.yaml", 1, {}, at_argument(0)};
    expected.inner = {IncludeSource{"!include", "mid.yaml", 2, {}, at_argument(1)},
                      IncludeSource{"!include", "sub/inner.yaml", 3, {}, at_argument(2)}};
    EXPECT_EQ(mid->documents[0].source, expected);
    EXPECT_EQ(mid->files.paths[3], conf("sub/inner.yaml"));
}

TEST_F(IncludeDirective, ErrorsNameTheirFileAndChain) {
    struct Row {
        std::string text;
        std::string expected;
        std::string file;
        IncludeChain chain;
        std::optional<Span> position;
    };
    const Row rows[] = {
        {"- !include none.yaml\n",
         "IncludeNotFound: cannot read included file 'none.yaml': No such file or directory (os error 2)",
         conf("none.yaml"),
         {},
         std::nullopt},
        {"- !include sub\n",
         "IncludeNotFound: cannot read included file 'sub': Is a directory (os error 21)",
         conf("sub"),
         {},
         std::nullopt},
        {"- !include dangling.yaml\n",
         "IncludeNotFound: cannot read included file 'dangling.yaml': not found",
         conf("main.yaml"),
         {},
         std::nullopt},
        {"- !include ../outside.yaml\n",
         "IncludeConfinement: '../outside.yaml' resolves outside the configured include directory",
         conf("main.yaml"),
         {},
         std::nullopt},
        // Refused on what was opened, against the file holding the directive.
        {"\n\n- !include outside_link_user.yaml\n",
         "IncludeConfinement: 'link_out.yaml' resolves outside the configured include directory",
         conf("outside_link_user.yaml"),
         {{conf("outside_link_user.yaml"), 2}},
         std::nullopt},
        {"a:\n  b: !include sub/missing.yaml\n",
         "IncludeNotFound: cannot read included file 'nowhere.yaml': No such file or directory (os error 2)",
         conf("sub/nowhere.yaml"),
         {{conf("sub/missing.yaml"), 1}},
         std::nullopt},
        // A file that does not compose: its own position, the chain at the directive.
        {"x: 1\ny: !include sub/../bad.yaml\n",
         "FileParse: unclosed flow collection at end of input",
         conf("bad.yaml"),
         {},
         Span{1, 1, 0, 7}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        auto loaded = load.load(row.text);
        ASSERT_FALSE(loaded);
        EXPECT_EQ(testing::describe(loaded.error()), row.expected);
        EXPECT_EQ(loaded.error().file, row.file);
        EXPECT_EQ(loaded.error().include_stack, row.chain);
        EXPECT_EQ(loaded.error().position, row.position);
    }
}

// A file including itself fails at its own include. The loaded text is on
// no chain: including it again reads it once more, and the cycle shows one
// level deeper.
TEST_F(IncludeDirective, BothCycleForms) {
    tree.file("conf/self.yaml", "a: 1\nme: !include ./self.yaml\n");
    auto self = load.load("top: !include self.yaml\n");
    ASSERT_FALSE(self);
    EXPECT_EQ(testing::describe(self.error()), "CircularInclude: circular include detected: './self.yaml'");
    EXPECT_EQ(self.error().file, conf("self.yaml"));
    EXPECT_EQ(self.error().include_stack, (IncludeChain{{conf("self.yaml"), 0}}));

    tree.file("conf/back.yaml", "\nback: !include main.yaml\n");
    const std::string main_text = "x: 1\nfirst: !include back.yaml\n";
    tree.file("conf/main.yaml", main_text);
    auto back = load.load(main_text);
    ASSERT_FALSE(back);
    EXPECT_EQ(testing::describe(back.error()), "CircularInclude: circular include detected: 'back.yaml'");
    EXPECT_EQ(back.error().file, conf("back.yaml"));
    EXPECT_EQ(back.error().include_stack, (IncludeChain{{conf("back.yaml"), 1}, {conf("main.yaml"), 1}}));
}

// f1 includes f2 ... up to fN; 50 nested files load, the 51st fails with
// the depth error against the 50th.
TEST_F(IncludeDirective, ChainOfFiftyLoadsFiftyOneFails) {
    auto write_chain = [&](int files) {
        for (int i = 1; i <= files; ++i) {
            std::string next = i < files ? "!include f" + std::to_string(i + 1) + ".yaml" : "end";
            tree.file("conf/f" + std::to_string(i) + ".yaml", "level" + std::to_string(i) + ": " + next + "\n");
        }
    };
    write_chain(50);
    auto fifty = load.load("!include f1.yaml");
    ASSERT_TRUE(fifty) << fifty.error().message;
    EXPECT_EQ(fifty->files.size(), 51u);

    write_chain(51);
    auto over = load.load("!include f1.yaml");
    ASSERT_FALSE(over);
    EXPECT_EQ(testing::describe(over.error()), "IncludeDepth: include chain exceeds the maximum depth of 50");
    EXPECT_EQ(over.error().file, conf("f50.yaml"));
    ASSERT_EQ(over.error().include_stack.size(), 50u);
    EXPECT_EQ(over.error().include_stack.front(), (IncludeFrame{conf("f1.yaml"), 0}));
    EXPECT_EQ(over.error().include_stack.back(), (IncludeFrame{conf("f50.yaml"), 0}));

    // The depth is tested before the cycle: at depth 50 a self-include
    // reports the depth.
    tree.file("conf/f50.yaml", "!include f50.yaml\n");
    auto self = load.load("!include f1.yaml");
    ASSERT_FALSE(self);
    EXPECT_EQ(self.error().kind, IncludeErrorKind::IncludeDepth);
}

// The 10,001st included-file load of a call fails, side by side or nested,
// before anything is read.
TEST_F(IncludeDirective, TenThousandAndFirstLoadFails) {
    tree.file("conf/leaf.yaml", "1\n");
    std::string flat;
    for (int i = 0; i < 10000; ++i) flat += "- !include leaf.yaml\n";
    auto ten_thousand = load.load(flat);
    ASSERT_TRUE(ten_thousand) << ten_thousand.error().message;
    EXPECT_EQ(ten_thousand->files.size(), 10001u);
    auto over = load.load(flat + "- !include leaf.yaml\n");
    ASSERT_FALSE(over);
    EXPECT_EQ(testing::describe(over.error()),
              "IncludeDepth: include expansion exceeded the maximum of 10000 files (a fan-out of nested includes)");
    EXPECT_EQ(over.error().file, conf("leaf.yaml"));
    EXPECT_TRUE(over.error().include_stack.empty());

    // 100 files of 99 includes each: 100 + 9,900 loads; one more fails, deep down.
    std::string fan;
    for (int i = 0; i < 99; ++i) fan += "- !include leaf.yaml\n";
    tree.file("conf/fan.yaml", fan);
    std::string nested;
    for (int i = 0; i < 100; ++i) nested += "- !include fan.yaml\n";
    EXPECT_TRUE(load.load(nested));
    auto nested_over = load.load(nested + "- !include none.yaml\n");
    ASSERT_FALSE(nested_over);
    EXPECT_EQ(nested_over.error().kind, IncludeErrorKind::IncludeDepth);
    EXPECT_EQ(nested_over.error().file, conf("none.yaml"));
    tree.file("conf/fan.yaml", fan + "- !include leaf.yaml\n");
    auto deep_over = load.load(nested);
    ASSERT_FALSE(deep_over);
    EXPECT_EQ(deep_over.error().kind, IncludeErrorKind::IncludeDepth);
    EXPECT_EQ(deep_over.error().include_stack, (IncludeChain{{conf("fan.yaml"), 99}}));
}

}  // namespace
}  // namespace ostrel
