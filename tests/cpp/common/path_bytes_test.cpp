/*
 * Checks the lexical path helpers case by case: prefix and equality tests that compare whole
 * components after dropping empty and "." parts, lexical normalisation, parent and join, stem and
 * extension splitting, and splitting a path into a directory and a file name. Each table pairs an
 * input with its expected result. Paths found equal must also give the same path_key. Inputs with
 * a NUL byte are passed as string_views with explicit lengths, so the helpers are held to working
 * on bytes.
 */
#include "common/path_bytes.hpp"

#include <gtest/gtest.h>


namespace ostrel {
namespace {

TEST(PathBytes, ComparisonsWorkOnComponents) {
    struct Case {
        const char* path;
        const char* base;
        bool starts;
        bool equal;
    };
    const Case cases[] = {
        {"/a/b", "/a/b", true, true},    {"/a/b/", "/a//b", true, true},
        {"/a/./b", "/a/b", true, true},  {"/a/bc", "/a/b", false, false},  // a string prefix is not a path prefix
        {"/a/b/c", "/a/b", true, false}, {"/a/b", "/a/b/c", false, false},
        {"/a/b", "/", true, false},      {"a/b", "a", true, false},
        {"/a/b", "a", false, false},  // absolute never starts with relative
        {"/a", "", false, false},        {"a", "", true, false},
        {"/a/../b", "/b", false, false},  // ".." compares as written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " vs " + c.base);
        EXPECT_EQ(path_starts_with(c.path, c.base), c.starts);
        EXPECT_EQ(paths_equal(c.path, c.base), c.equal);
        // Keys are compared only for equal pairs: "/a/b/" and "/a//b" must share one key, so the
        // key follows the same component reading as paths_equal.
        if (c.equal) {
            EXPECT_EQ(path_key(c.path), path_key(c.base));
        }
    }
    // The six-byte view keeps the NUL, so the last component is "b\0c", not "b"; reading it as a C
    // string would stop at "/a/b" and match.
    EXPECT_FALSE(path_starts_with(std::string_view("/a/b\0c", 6), "/a/b"));
}

TEST(PathBytes, LexicalNormalForm) {
    const std::pair<const char*, const char*> cases[] = {
        {"conf/./a/../b", "conf/b"},
        {"../x", "x"},
        {"../../x/../y", "y"},
        {"/..", "/"},
        {"/../etc", "/etc"},
        {"/a/b/../../..", "/"},
        {"/r/sub/../../x", "/x"},
        {"a//b/", "a/b"},
        {".", ""},
        {"", ""},
    };
    // For "conf/./a/../b", the "." is dropped and ".." removes "a", leaving "conf/b"; a ".." with
    // nothing left to remove is dropped, so "/.." stays "/".
    for (const auto& [in, out] : cases) EXPECT_EQ(normalize_path_lexically(in), out) << in;
}

TEST(PathBytes, ParentAndJoin) {
    EXPECT_EQ(parent_path("/a/b"), "/a");
    EXPECT_EQ(parent_path("/a"), "/");
    EXPECT_EQ(parent_path("a/b/"), "a");
    EXPECT_EQ(parent_path("name.yaml"), "");  // a bare name: the working directory
    // An empty string still names a parent, the working directory, while nullopt means there is
    // none.
    EXPECT_EQ(parent_path("/"), std::nullopt);
    EXPECT_EQ(parent_path(""), std::nullopt);

    EXPECT_EQ(join_path("/r", "x.yaml"), "/r/x.yaml");
    EXPECT_EQ(join_path("/r/", "x.yaml"), "/r/x.yaml");
    // An absolute second part replaces the base instead of being appended to it.
    EXPECT_EQ(join_path("/r", "/abs/x"), "/abs/x");
    EXPECT_EQ(join_path("", "x.yaml"), "x.yaml");
    EXPECT_EQ(join_path("/r", std::string_view("a\0b", 3)), std::string("/r/a\0b", 6));
}

TEST(PathBytes, FileExtension) {
    struct Case {
        const char* name;
        const char* stem;
        const char* extension;  // nullptr: none
    };
    const Case cases[] = {
        {"a.yaml", "a", "yaml"},   {"a.b.yml", "a.b", "yml"}, {".hidden", ".hidden", nullptr},
        {".x.yaml", ".x", "yaml"}, {"a.", "a", ""},           {"noext", "noext", nullptr},
    };
    for (const Case& c : cases) {
        FileNameParts parts = split_file_extension(c.name);
        EXPECT_EQ(parts.stem, c.stem) << c.name;
        if (c.extension) {
            EXPECT_EQ(parts.extension, c.extension) << c.name;
        } else {
            // An empty optional differs from "a.", whose extension is present but empty; a single
            // leading dot does not start an extension.
            EXPECT_FALSE(parts.extension) << c.name;
        }
    }
}

TEST(PathBytes, FileTargets) {
    struct Case {
        const char* path;
        const char* directory;  // null: names no file
        const char* name;
    };
    const Case cases[] = {
        {"a.yaml", ".", "a.yaml"},   {"conf/a.yaml", "conf", "a.yaml"}, {"/a", "/", "a"},
        {"a/b/", "a", "b"},          {"a/b/.", "a", "b"},               {"a//b", "a", "b"},
        {"/x//y/./", "/x", "y"},     {"", nullptr, nullptr},           {"/", nullptr, nullptr},
        {".", nullptr, nullptr},     {"a/..", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        std::optional<FileTarget> target = split_file_target(c.path);
        // Null marks inputs with no final name: empty, the root, ".", or a path ending in "..".
        // Trailing "/" and "." are skipped to find the name, and a bare name gets the directory
        // ".".
        if (!c.directory) {
            EXPECT_FALSE(target) << c.path;
            continue;
        }
        ASSERT_TRUE(target) << c.path;
        EXPECT_EQ(target->directory, c.directory) << c.path;
        EXPECT_EQ(target->name, c.name) << c.path;
    }
}

}  // namespace
}  // namespace ostrel
