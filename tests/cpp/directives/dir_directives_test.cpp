// The four directory directives through the expansion: results, keys,
// placement and sources, merging, and errors inside listed files.
#include "directives/dir_directives.hpp"

#include <gtest/gtest.h>

#include "expansion_harness.hpp"

namespace ostrel {
namespace {

using testing::Loader;
using testing::render;
using testing::TempTree;

class DirDirectives : public ::testing::Test {
protected:
    void SetUp() override {
        tree.dir("conf");
        tree.dir("conf/d");
        tree.file("conf/d/a.yaml", "a: 1\n--- second\n");
        tree.file("conf/d/B.yml", "[1, 2]\n");
        tree.file("conf/d/c.YAML", "skipped\n");
        tree.file("conf/d/.hidden.yaml", "skipped\n");
        tree.file("conf/d/notes.txt", "skipped\n");
        tree.file("conf/d/empty.yaml", "");
        tree.file("conf/d/secrets.yaml", "pw: hunter2\n");
        tree.dir("conf/d/sub");
        tree.file("conf/d/sub/inner.yaml", "inner: !include ../a.yaml\n");
        tree.file("conf/d/z.yaml", "3\n");
    }
    std::string conf(std::string_view rel) const { return tree.path("conf/" + std::string(rel)); }

    TempTree tree;
    Loader load{tree};
};

TEST_F(DirDirectives, ListingOrderFiltersAndRecursion) {
    EXPECT_EQ(load("!include_dir_list d"), "[[1, 2], {a: 1}, second, {pw: hunter2}, 3]");
    EXPECT_EQ(load("!include_dir_named d"),
              "{'B': [1, 2], 'a': {a: 1}, 'empty': {}, 'secrets': {pw: hunter2}, 'z': 3}");
    load.options.secrets = true;  // secrets.yaml is no configuration file then
    EXPECT_EQ(load("!include_dir_list d"), "[[1, 2], {a: 1}, second, 3]");
    load.options.dir_recursive = true;  // pre-order: the files, then sub/
    EXPECT_EQ(load("!include_dir_named d"),
              "{'B': [1, 2], 'a': {a: 1}, 'empty': {}, 'z': 3, 'inner': {inner: {a: 1}}}");
    // A regular file or nothing at all: an empty result.
    EXPECT_EQ(load("[!include_dir_list d/a.yaml, !include_dir_named nowhere]"), "[[], {}]");
}

TEST_F(DirDirectives, MergeDirectives) {
    EXPECT_EQ(load("!include_dir_merge_list d"), "[1, 2, {a: 1}, second, {pw: hunter2}, 3]");
    tree.file("conf/d/a.yaml", "a: 1\nshared: from a\n");
    tree.file("conf/d/b.yaml", "b: 2\nshared: from b\n");
    // Lists and scalars add nothing; equal keys from two files are both kept.
    EXPECT_EQ(load("!include_dir_merge_named d"), "{a: 1, shared: from a, b: 2, shared: from b, pw: hunter2}");
}

// File stems are strings whatever they look like, so no two files collapse
// into one key.
TEST_F(DirDirectives, NamedKeysAreQuotedStems) {
    tree.dir("conf/n");
    for (const char* name : {"1.yaml", "1.0.yaml", "010.yaml", "null.yaml", "true.yml", "x.y.yaml"}) {
        tree.file(std::string("conf/n/") + name, "v\n");
    }
    EXPECT_EQ(load("!include_dir_named n"), "{'010': v, '1.0': v, '1': v, 'null': v, 'true': v, 'x.y': v}");
}

TEST_F(DirDirectives, PlacementAndSources) {
    tree.dir("conf/one");
    tree.file("conf/one/k.yaml", "# c\n[x]\n");
    tree.file("conf/one/e.yaml", "");
    struct Row {
        std::string tag;
        std::string dump;  // of the result
    };
    const Row rows[] = {
        {"!include_dir_list",
         "seq @1:20-1:20 source=(!include_dir_list \"one\")\n"
         "  - seq[] @1:0-1:2 file=2 head=[\" c\"]\n"
         "    - plain \"x\" @1:1-1:2 file=2\n"},
        {"!include_dir_named",
         "map @1:21-1:21 source=(!include_dir_named \"one\")\n"
         "  ? single \"e\" @0:0-0:0 file=1\n"
         "  : map @1:21-1:21\n"
         "  ? single \"k\" @0:0-0:0 file=2\n"
         "  : seq[] @1:0-1:2 file=2 head=[\" c\"]\n"
         "    - plain \"x\" @1:1-1:2 file=2\n"},
        {"!include_dir_merge_list",
         "seq @1:26-1:26 source=(!include_dir_merge_list \"one\")\n"
         "  - plain \"x\" @1:1-1:2 file=2\n"},
        {"!include_dir_merge_named", "map @1:27-1:27 source=(!include_dir_merge_named \"one\")\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tag);
        auto loaded = load.load("\n- " + row.tag + " one\n");
        ASSERT_TRUE(loaded) << loaded.error().message;
        EXPECT_EQ(dump_yaml_node(loaded->documents[0].items()[0]), row.dump);
        ASSERT_EQ(loaded->files.size(), 3u);
        EXPECT_EQ(loaded->files.paths[1], conf("one/e.yaml"));
    }
}

// Errors inside a listed file carry the chain of that file; the listed
// path stands for the argument.
TEST_F(DirDirectives, ErrorsInsideListedFiles) {
    tree.dir("conf/bad");
    tree.file("conf/bad/a.yaml", "ok\n");
    tree.file("conf/bad/b.yaml", "\n- !include none.yaml\n");
    auto loaded = load.load("top:\n  list: !include_dir_list bad\n");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(testing::describe(loaded.error()),
              "IncludeNotFound: cannot read included file 'none.yaml': No such file or directory (os error 2)");
    EXPECT_EQ(loaded.error().file, conf("bad/none.yaml"));
    EXPECT_EQ(loaded.error().include_stack, (IncludeChain{{conf("bad/b.yaml"), 1}}));

    // A directory that lists itself recurses until the chain is too long.
    tree.file("conf/bad/b.yaml", "!include_dir_named .\n");
    auto again = load.load("!include_dir_merge_list bad\n");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, IncludeErrorKind::IncludeDepth);
    EXPECT_EQ(again.error().include_stack.size(), 50u);

    auto named = load.load("!include_dir_merge_named ' '\n");
    ASSERT_FALSE(named);
    EXPECT_EQ(named.error().message, "!include_dir_merge_named needs an argument");
}

}  // namespace
}  // namespace ostrel
