// Replacing files atomically: what the target holds afterwards, what is kept
// of the old file (mode, a link in front of it), the path rules, and that a
// failure leaves the target as it was and no temporary file behind.
#include "roundtrip/atomic_file.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "directives/temp_tree.hpp"

namespace ostrel {
namespace {

using testing::TempTree;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::string& path) {
    struct stat st;
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(AtomicFile, CreatesAndReplaces) {
    TempTree tree;
    ASSERT_TRUE(write_file_atomic(tree.path("new.yaml"), "a: 1\n"));
    EXPECT_EQ(slurp(tree.path("new.yaml")), "a: 1\n");
    tree.file("old.yaml", "a: 1\n");
    ASSERT_TRUE(write_file_atomic(tree.path("old.yaml"), std::string("b: \0 2\n", 7)));
    EXPECT_EQ(slurp(tree.path("old.yaml")), std::string("b: \0 2\n", 7));
    ASSERT_TRUE(write_file_atomic(tree.path("old.yaml"), ""));
    EXPECT_EQ(slurp(tree.path("old.yaml")), "");
    // Components as the system takes them: a trailing "/" or "/." names the
    // same file.
    ASSERT_TRUE(write_file_atomic(tree.path("old.yaml/."), "c\n"));
    EXPECT_EQ(slurp(tree.path("old.yaml")), "c\n");
    EXPECT_EQ(names_in(tree.root()), (std::vector<std::string>{"new.yaml", "old.yaml"}));
}

TEST(AtomicFile, KeepsTheModeAndTheLink) {
    TempTree tree;
    tree.file("secret.yaml", "pw: 1\n");
    tree.chmod("secret.yaml", 0600);
    ASSERT_TRUE(write_file_atomic(tree.path("secret.yaml"), "pw: 2\n"));
    EXPECT_EQ(mode_of(tree.path("secret.yaml")), 0600u);
    tree.chmod("secret.yaml", 0640);
    ASSERT_TRUE(write_file_atomic(tree.path("secret.yaml"), "pw: 3\n"));
    EXPECT_EQ(mode_of(tree.path("secret.yaml")), 0640u);

    // A link (and a link to a link, relative and absolute) stays a link; the
    // file at the end of the chain gets the bytes.
    tree.dir("real");
    tree.file("real/target.yaml", "old\n");
    tree.chmod("real/target.yaml", 0600);
    tree.link("real/target.yaml", "first.yaml");
    tree.link(tree.path("first.yaml"), "second.yaml");
    ASSERT_TRUE(write_file_atomic(tree.path("second.yaml"), "new\n"));
    struct stat st;
    ASSERT_EQ(::lstat(tree.path("second.yaml").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat(tree.path("first.yaml").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(slurp(tree.path("real/target.yaml")), "new\n");
    EXPECT_EQ(mode_of(tree.path("real/target.yaml")), 0600u);
    EXPECT_EQ(names_in(tree.path("real")), (std::vector<std::string>{"target.yaml"}));
    // A dangling link: the file it names is created.
    tree.link("real/later.yaml", "dangling.yaml");
    ASSERT_TRUE(write_file_atomic(tree.path("dangling.yaml"), "x\n"));
    EXPECT_EQ(slurp(tree.path("real/later.yaml")), "x\n");
    // A loop of links is the system's error.
    tree.link("loop_b", "loop_a");
    tree.link("loop_a", "loop_b");
    auto looped = write_file_atomic(tree.path("loop_a"), "x\n");
    ASSERT_FALSE(looped);
    EXPECT_EQ(looped.error().text, "Too many levels of symbolic links (os error 40)");
}

// In place: where the file was read, never through a link that appeared
// since, neither the file's own nor one of its directory.
TEST(AtomicFile, InPlaceFollowsNoLink) {
    TempTree tree;
    tree.dir("conf");
    tree.dir("outside");
    tree.file("outside/a.yaml", "precious\n");
    tree.file("conf/a.yaml", "a: 1\n");
    tree.chmod("conf/a.yaml", 0600);
    ASSERT_TRUE(write_file_atomic_in_place(tree.path("conf/a.yaml"), "a: 2\n"));
    EXPECT_EQ(slurp(tree.path("conf/a.yaml")), "a: 2\n");
    EXPECT_EQ(mode_of(tree.path("conf/a.yaml")), 0600u);
    ASSERT_TRUE(write_file_atomic_in_place(tree.path("conf/new.yaml"), "n\n"));

    tree.link(tree.path("outside/a.yaml"), "conf/linked.yaml");
    tree.link(tree.path("outside"), "conf_link");
    for (const char* path : {"conf/linked.yaml", "conf_link/a.yaml"}) {
        auto written = write_file_atomic_in_place(tree.path(path), "lost\n");
        ASSERT_FALSE(written) << path;
        EXPECT_EQ(written.error().text, "Too many levels of symbolic links (os error 40)") << path;
    }
    EXPECT_EQ(slurp(tree.path("outside/a.yaml")), "precious\n");
    EXPECT_EQ(names_in(tree.path("outside")), (std::vector<std::string>{"a.yaml"}));
    EXPECT_EQ(names_in(tree.path("conf")), (std::vector<std::string>{"a.yaml", "linked.yaml", "new.yaml"}));
}

TEST(AtomicFile, FailuresLeaveTheTargetAndNoTemporaryFile) {
    TempTree tree;
    for (std::string path : {"", ".", "/", "x/..", "./"}) {
        auto written = write_file_atomic(path, "x");
        ASSERT_FALSE(written) << path;
        EXPECT_EQ(written.error().text, "cannot write a path that ends in `..` or is empty") << path;
    }
    auto missing = write_file_atomic(tree.path("no/such/dir.yaml"), "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
    // Renaming over a directory fails after the temporary file was written.
    tree.dir("adir");
    auto onto_dir = write_file_atomic(tree.path("adir"), "x");
    ASSERT_FALSE(onto_dir);
    EXPECT_EQ(onto_dir.error().text, "Is a directory (os error 21)");
    EXPECT_EQ(names_in(tree.root()), (std::vector<std::string>{"adir"}));
    EXPECT_TRUE(names_in(tree.path("adir")).empty());
    auto nul = write_file_atomic(tree.path(std::string("a\0b", 3)), "x");
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error().text, "Invalid argument (os error 22)");

    // A directory the process may not write to (permission bits do not bind
    // root: the check runs as an unprivileged user).
    tree.dir("locked");
    tree.file("locked/kept.yaml", "kept\n");
    tree.chmod("locked", 0555);
    const std::string target = tree.path("locked/kept.yaml");
    const int status = testing::run_unprivileged([&] {
        auto written = write_file_atomic(target, "lost\n");
        if (written) return 10;
        return written.error().text == "Permission denied (os error 13)" ? 0 : 11;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(slurp(target), "kept\n");
    EXPECT_EQ(names_in(tree.path("locked")), (std::vector<std::string>{"kept.yaml"}));
}

TEST(AtomicFile, TakenTemporaryNamesAreSkipped) {
    TempTree tree;
    // The counter starts at 0 and this binary writes a handful of files:
    // with the first 2000 names of this process taken, the write goes on
    // past them and leaves them alone.
    const int status = testing::run_in_child([&] {
        const std::string taken = tree.path("t.yaml.ostrel-tmp.") + std::to_string(::getpid()) + ".";
        for (int n = 0; n < 2000; ++n) std::ofstream(taken + std::to_string(n)) << "leftover";
        if (!write_file_atomic(tree.path("t.yaml"), "ok\n")) return 10;
        if (slurp(tree.path("t.yaml")) != "ok\n") return 11;
        if (slurp(taken + "0") != "leftover" || names_in(tree.root()).size() != 2001) return 12;
        return 0;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace ostrel
