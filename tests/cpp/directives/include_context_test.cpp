/*
 * Tests the include context: how new_include_context fixes the include root, how register_file
 * hands out file ids and keeps source texts at fixed addresses, and which tags count as include
 * directives. The root is the canonical path when the directory resolves, and otherwise a
 * lexically tidied form. register_file appends, so a file read twice gets two ids.
 * finish_include_context hands over the table with the texts still where earlier views saw them.
 */
#include "directives/include_context.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "temp_tree.hpp"

namespace ostrel {
namespace {

using testing::TempTree;

TEST(IncludeContext, RootIsCanonicalElseLexical) {
    TempTree tree;
    tree.dir("conf");
    tree.link("conf", "via-link");
    // By the checks below, the three flags set includes, secrets and env_var in that order; the
    // recursive and lenient flags start off.
    IncludeContext context = new_include_context(tree.path("via-link/."), true, false, true);
    EXPECT_EQ(context.include_dir, tree.path("via-link/."));
    // The canonical root resolves the link and drops the trailing '/.', while include_dir keeps
    // the path as given.
    EXPECT_EQ(context.include_root, tree.path("conf"));
    EXPECT_TRUE(context.includes);
    EXPECT_FALSE(context.secrets);
    EXPECT_TRUE(context.env_var);
    EXPECT_FALSE(context.dir_recursive || context.secret_lenient || context.env_lenient);
    EXPECT_EQ(context.files_loaded, 0u);

    // An unresolvable path is tidied lexically: 'no-such-dir/./a/../b' becomes 'no-such-dir/b',
    // and a leading '..' is dropped.
    EXPECT_EQ(new_include_context("no-such-dir/./a/../b", true, true, true).include_root, "no-such-dir/b");
    EXPECT_EQ(new_include_context("../no-such-dir", true, true, true).include_root, "no-such-dir");
    // A NUL never reaches the system: the lexical form is kept.
    std::string with_nul(tree.path("conf") + std::string("\0x", 2));
    EXPECT_EQ(new_include_context(with_nul, true, true, true).include_root, with_nul);
}

TEST(IncludeContext, FileTableIdsAndPaths) {
    IncludeContext context = new_include_context("/nonexistent-include-dir", true, true, true);
    EXPECT_EQ(register_file(context, "/r/<root>", "a: 1"), 0u);
    EXPECT_EQ(register_file(context, "/r/x.yaml", "x"), 1u);
    EXPECT_EQ(register_file(context, "/r/x.yaml", "x"), 2u);  // read twice: two ids
    EXPECT_EQ(file_path_for_id(context, 1), "/r/x.yaml");
    // An unknown id falls back to include_dir, whether it is 3 (one past the last) or UINT32_MAX.
    EXPECT_EQ(file_path_for_id(context, 3), "/nonexistent-include-dir");
    EXPECT_EQ(file_path_for_id(context, UINT32_MAX), "/nonexistent-include-dir");

    // Trees borrow from the texts: appending must not move them, short
    // (inline-stored) texts included.
    std::vector<std::string_view> views;
    for (std::uint32_t i = 0; i < 2000; ++i) {
        // An odd i gives 3 characters and an even i gives 300, with the letter cycling through 'a'
        // to 'z'.
        std::uint32_t id = register_file(context, "/r/f", std::string(i % 2 ? 3 : 300, 'a' + i % 26));
        views.push_back(context.files.sources[id]);
    }
    context.warnings.push_back("w");
    FileTable table = finish_include_context(std::move(context));
    // Three files were registered before the loop and 2000 in it; the pushed warning is not part
    // of this count.
    ASSERT_EQ(table.size(), 2003u);
    ASSERT_EQ(table.sources.size(), table.paths.size());
    for (std::uint32_t i = 0; i < 2000; ++i) {
        // Comparing data() pointers, not just contents, shows that neither later appends nor
        // finishing moved any text.
        ASSERT_EQ(views[i].data(), table.sources[i + 3].data());
        ASSERT_EQ(views[i], std::string(i % 2 ? 3 : 300, 'a' + i % 26));
    }
}

TEST(IncludeContext, IncludeTags) {
    for (const char* tag : {"!include", "!include_dir_list", "!include_dir_named", "!include_dir_merge_list",
                            "!include_dir_merge_named"}) {
        EXPECT_TRUE(is_include_tag(std::optional<std::string>(tag))) << tag;
    }
    // Matching is exact, so case, a trailing space, a missing '!' and a bare prefix all fail.
    for (const char* tag : {"!Include", "!include ", "!secret", "!env_var", "include", "!include_dir", ""}) {
        EXPECT_FALSE(is_include_tag(std::optional<std::string>(tag))) << tag;
    }
    EXPECT_FALSE(is_include_tag(std::optional<std::string>()));
}

}  // namespace
}  // namespace ostrel
