// The expansion walk: which tags are directives under which options, what a
// directive node leaves behind, the include argument, and the loaded text.
#include "directives/directive_expansion.hpp"

#include <gtest/gtest.h>

#include "expansion_harness.hpp"

namespace ostrel {
namespace {

using testing::Loader;
using testing::render;
using testing::TempTree;

class DirectiveExpansion : public ::testing::Test {
protected:
    void SetUp() override {
        tree.dir("conf");
        tree.file("conf/a.yaml", "from: a\n");
        tree.file("conf/secrets.yaml", "pw: hunter2\n");
        tree.dir("conf/d");
        tree.file("conf/d/x.yaml", "x: 1\n");
    }
    std::string conf(std::string_view rel) const { return tree.path("conf/" + std::string(rel)); }

    Loader loader(bool includes, bool secrets, bool env_var) const {
        Loader load(tree);
        load.options.includes = includes;
        load.options.secrets = secrets;
        load.options.env_var = env_var;
        load.options.read_env = [](const std::string& name) -> std::optional<std::string> {
            if (name == "HOST") return "db";
            return std::nullopt;
        };
        return load;
    }

    TempTree tree;
};

// Each flag enables its directives only; a disabled directive keeps its tag
// and its children are still walked.
TEST_F(DirectiveExpansion, FlagsGateEachDirective) {
    const std::string text =
        "i: !include a.yaml\n"
        "l: !include_dir_list d\n"
        "n: !include_dir_named d\n"
        "ml: !include_dir_merge_list d\n"
        "mn: !include_dir_merge_named d\n"
        "s: !secret pw\n"
        "e: !env_var HOST\n"
        "o: !other x\n"
        "w: !include [!env_var HOST, !secret pw]\n";
    struct Row {
        bool includes, secrets, env_var;
        std::string expected;
    };
    const Row rows[] = {
        {false, false, false,
         "{i: !include a.yaml, l: !include_dir_list d, n: !include_dir_named d, ml: !include_dir_merge_list d, "
         "mn: !include_dir_merge_named d, s: !secret pw, e: !env_var HOST, o: !other x, "
         "w: !include [!env_var HOST, !secret pw]}"},
        {true, false, false, "InvalidDirective: !include needs an argument"},  // the sequence under `w` is no argument
        {false, true, false,
         "{i: !include a.yaml, l: !include_dir_list d, n: !include_dir_named d, ml: !include_dir_merge_list d, "
         "mn: !include_dir_merge_named d, s: hunter2, e: !env_var HOST, o: !other x, "
         "w: !include [!env_var HOST, hunter2]}"},
        {false, false, true,
         "{i: !include a.yaml, l: !include_dir_list d, n: !include_dir_named d, ml: !include_dir_merge_list d, "
         "mn: !include_dir_merge_named d, s: !secret pw, e: 'db', o: !other x, w: !include ['db', !secret pw]}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.includes << row.secrets << row.env_var);
        EXPECT_EQ(loader(row.includes, row.secrets, row.env_var)(text), row.expected);
    }
    EXPECT_EQ(loader(true, true, true)(text.substr(0, text.rfind("w:"))),
              "{i: {from: a}, l: [{x: 1}], n: {'x': {x: 1}}, ml: [{x: 1}], mn: {x: 1}, s: hunter2, e: 'db', "
              "o: !other x}");
}

TEST_F(DirectiveExpansion, KeysAreNeverExpanded) {
    EXPECT_EQ(loader(true, true, true)("? !secret pw\n: !secret pw\n!include a.yaml : !env_var HOST\n"
                                       "? [!env_var HOST]\n: [!env_var HOST]\n"),
              "{!secret pw: hunter2, !include a.yaml: 'db', [!env_var HOST]: ['db']}");
}

// A directive node is replaced by its result, which keeps its own anchor
// and comments (an included root: its file's); what was written with the
// directive goes into the result's source, in the file that holds it.
TEST_F(DirectiveExpansion, DirectiveMarksGoToTheSource) {
    tree.file("conf/a.yaml", "# file head\n&root from: a\n");
    auto loaded = loader(true, true, true)
                      .load(
                          "# head\n"
                          "a: &x !include a.yaml  # inline\n"
                          "b: *x\n"
                          "c: &y !env_var HOST\n"
                          "d:   !secret pw  # note\n"
                          "e:\n"
                          "  # above\n"
                          "  !include_dir_list d\n"
                          "l:\n"
                          "- 1\n"
                          "\n"
                          "# item\n"
                          "- &z !env_var HOST   #i\n"
                          "--- &r !secret pw  # r\n"
                          "# foot\n");
    ASSERT_TRUE(loaded) << loaded.error().message;
    const YamlNode& root = loaded->documents.front();
    EXPECT_EQ(render(root), "{a: {&root from: a}, b: *x, c: 'db', d: hunter2, e: [{x: 1}], l: [1, 'db']}");
    std::string dumped;
    for (const NodePair& pair : root.pairs()) dumped += dump_yaml_node(pair.value);
    EXPECT_EQ(dumped,
              // a.yaml's root keeps a.yaml's comment; the directive's anchor
              // and comment stand at the directive, in the loaded text.
              "map @1:0-1:13 file=1 head=[\" file head\"] "
              "source=(!include \"a.yaml\" 1 at=1:15 &x inline=\" inline\" spaces=2)\n"
              "  ? plain \"from\" @1:6-1:10 file=1 &root\n"
              "  : plain \"a\" @1:12-1:13 file=1 pad=1\n"
              "*x @2:3-2:3 pad=1\n"
              "single \"db\" @3:15-3:15 source=(!env_var \"HOST\" &y)\n"
              "plain \"hunter2\" @4:13-4:13 pad=1 source=(!secret \"pw\" inline=\" note\" spaces=2)\n"
              // Comment lines between the key and its value are the value's.
              "seq @7:20-7:20 source=(!include_dir_list \"d\" head=[\" above\"])\n"
              "  - map @0:0-0:4 file=3\n"
              "    ? plain \"x\" @0:0-0:1 file=3\n"
              "    : plain \"1\" @0:3-0:4 file=3 pad=1\n"
              "seq @9:0-12:18\n"
              "  - plain \"1\" @9:2-9:3 pad=1\n"
              "  - single \"db\" @12:14-12:14 source=(!env_var \"HOST\" &z blank=1 head=[\" item\"] inline=\"i\" "
              "spaces=3)\n");
    // A document root: its marker and foot lines too.
    EXPECT_EQ(dump_yaml_node(loaded->documents[1]),
              "plain \"hunter2\" @13:15-13:15 pad=1 "
              "source=(!secret \"pw\" &r --- inline=\" r\" spaces=2 foot=[\" foot\"])\n");
}

TEST_F(DirectiveExpansion, IncludeArgumentIsRequired) {
    Loader load(tree);
    const std::pair<std::string, std::string> rows[] = {
        {"a: !include\n", "!include"},
        {"a: !include ''\n", "!include"},
        {"a: !include \" \\t\\u00a0\\u3000\"\n", "!include"},  // Unicode white space only
        {"a: !include {x: 1}\n", "!include"},
        {"a: !include_dir_list []\n", "!include_dir_list"},
        {"a: !include_dir_named ~\n", "!include_dir_named"},  // a scalar: "~" names a file
        {"a: !include_dir_merge_list\n", "!include_dir_merge_list"},
        {"a: !include_dir_merge_named ' '\n", "!include_dir_merge_named"},
    };
    for (const auto& [text, tag] : rows) {
        SCOPED_TRACE(text);
        auto loaded = load.load(text);
        if (tag == "!include_dir_named") {
            ASSERT_TRUE(loaded);  // "~" does not exist: an empty listing
            EXPECT_EQ(render(loaded->documents), "{a: {}}");
            continue;
        }
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().kind, IncludeErrorKind::InvalidDirective);
        EXPECT_EQ(loaded.error().message, tag + " needs an argument");
        EXPECT_FALSE(loaded.error().position);
        EXPECT_EQ(loaded.error().file, conf("main.yaml"));
        EXPECT_TRUE(loaded.error().include_stack.empty());
    }
    // The argument is used as written, blanks included.
    EXPECT_EQ(load("a: !include ' a.yaml'\n"),
              "IncludeNotFound: cannot read included file ' a.yaml': No such file or directory (os error 2)");
}

TEST_F(DirectiveExpansion, LoadedText) {
    Loader load(tree);
    load.options.root_path.reset();
    auto empty = load.load("# nothing\n");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->documents.empty());
    ASSERT_EQ(empty->files.size(), 1u);
    EXPECT_EQ(empty->files.paths[0], conf("<root>"));
    EXPECT_EQ(empty->files.sources[0], "# nothing\n");

    // Documents are expanded in order; an error in the second fails the load.
    auto second = load.load("a: !include a.yaml\n---\nb: !include none.yaml\n---\nc: !include a.yaml\n");
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().file, conf("none.yaml"));

    // A text that does not compose: its message and position, against file 0.
    auto bad = load.load("a: 1\nb: [\n");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, IncludeErrorKind::FileParse);
    EXPECT_EQ(bad.error().file, conf("<root>"));
    ASSERT_TRUE(bad.error().position);
    EXPECT_EQ(bad.error().position->line, 2u);
    EXPECT_TRUE(bad.error().include_stack.empty());

    // Without an include directory, "." stands for it.
    DirectiveOptions plain;
    auto dot = load_with_directives("a: 1\n", plain);
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->files.paths[0], "./<root>");
}

// The documents borrow the file table's texts: both stay valid together
// when the result moves.
TEST_F(DirectiveExpansion, ResultOwnsTheTexts) {
    std::optional<DirectiveLoad> kept;
    {
        std::string text = "a: !include a.yaml\nb: plain text\n";
        auto loaded = Loader(tree).load(text);
        ASSERT_TRUE(loaded);
        text.assign(text.size(), 'X');
        kept.emplace(std::move(*loaded));
    }
    DirectiveLoad moved = std::move(*kept);
    kept.reset();
    EXPECT_EQ(render(moved.documents), "{a: {from: a}, b: plain text}");
}

}  // namespace
}  // namespace ostrel
