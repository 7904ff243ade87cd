/*
 * Tests the directory listing behind the directory directives, driven as a directive in a root
 * file would drive it. The fixture builds a temporary tree holding conf/d and a sibling outdir. It
 * roots an include context at conf and registers a root file there. list() resolves an argument
 * and lists it, and listed() flattens the result into "key=path" lines. The tests cover byte
 * ordering and name filters, pre-order recursion, keys versus resolved paths, empty results,
 * confinement refusals, link loops, FIFOs and unreadable directories. Cases that could hang or
 * need reduced privileges run in a child process.
 */
#include "directives/dir_listing.hpp"

#include <gtest/gtest.h>

#include "directives/include_files.hpp"
#include "temp_tree.hpp"

namespace ostrel {
namespace {

using testing::TempTree;

class DirListing : public ::testing::Test {
protected:
    void SetUp() override {
        tree.dir("outdir");
        // outdir lies beside conf, outside the include root, so only a confinement failure could
        // ever list this file.
        tree.file("outdir/x.yaml", "outdir: SECRET\n");
        tree.dir("conf");
        tree.dir("conf/d");
        context = new_include_context(tree.path("conf"), true, false, false);
        // Every error is reported against this registered file; Refusals checks that each one
        // names conf/<root>.
        register_file(context, tree.path("conf/<root>"), "");
    }

    std::string conf(std::string_view rel) const { return tree.path("conf/" + std::string(rel)); }

    // What a directory directive with `argument` in the loaded text lists.
    std::expected<std::vector<ListedFile>, IncludeError> list(std::string_view argument) {
        // Resolution failures, such as a path leading out of conf, return before any directory is
        // opened.
        auto resolved = resolve_include_argument(context, argument, 0, {});
        if (!resolved) return std::unexpected(resolved.error());
        return list_directive_directory(context, *resolved, argument, 0, {});
    }

    // The listing as "key=path relative to conf" lines.
    std::vector<std::string> listed(std::string_view argument) {
        auto listing = list(argument);
        EXPECT_TRUE(listing) << listing.error().message;
        std::vector<std::string> out;
        if (!listing) return out;
        for (const ListedFile& file : *listing) {
            std::string path = file.path;
            // Removing the conf prefix keeps the expected lines independent of where the temporary
            // tree lives, e.g. ".../conf/d/a.yaml" with key "a" becomes "a=d/a.yaml".
            if (path.starts_with(conf(""))) path = path.substr(conf("").size());
            out.push_back(file.key + "=" + path);
        }
        return out;
    }

    TempTree tree;
    IncludeContext context;
};

using Lines = std::vector<std::string>;

TEST_F(DirListing, ByteOrderAndFilters) {
    // Only lowercase .yaml and .yml names are kept. Hidden names, other extensions, "e." and
    // "f.yaml.bak" are dropped. The key is the name without its last extension, so "a.b.yaml"
    // gives "a.b".
    for (const char* name : {"a.yaml", "B.yml", "c.YAML", ".hidden.yaml", "notes.txt", "e.", "f.yaml.bak",
                             "secrets.yaml", "a.b.yaml", "\xff.yaml"}) {
        tree.file(std::string("conf/d/") + name, "x: 1\n");
    }
    tree.dir("conf/d/sub.yaml");  // a directory is never a file entry
    tree.file("conf/d/sub.yaml/inner.yaml", "");
    // Order follows the full file names, not the keys. "a.b.yaml" precedes "a.yaml" because 'b' <
    // 'y'. 'B' precedes 'a', and the name with the 0xff byte comes last. That name's key is not
    // its raw bytes.
    EXPECT_EQ(listed("d"), (Lines{"B=d/B.yml", "a.b=d/a.b.yaml", "a=d/a.yaml", "secrets=d/secrets.yaml",
                                  "\xEF\xBF\xBD=d/\xff.yaml"}));
    // With secrets enabled, secrets.yaml leaves the listing.
    context.secrets = true;
    EXPECT_EQ(listed("d"), (Lines{"B=d/B.yml", "a.b=d/a.b.yaml", "a=d/a.yaml", "\xEF\xBF\xBD=d/\xff.yaml"}));
    // A proper prefix sorts first. 'Z' (0x5A) precedes 'a' (0x61), and 'z' precedes any byte of
    // 0x80 or above because bytes compare unsigned.
    EXPECT_TRUE(compare_dir_entry_names("a", "ab"));
    EXPECT_FALSE(compare_dir_entry_names("ab", "a"));
    EXPECT_TRUE(compare_dir_entry_names("Z", "a"));
    EXPECT_TRUE(compare_dir_entry_names("z", "\xc3\xa9"));  // raw bytes, unsigned
}

TEST_F(DirListing, RecursionIsPreOrder) {
    tree.file("conf/d/z.yaml", "");
    tree.dir("conf/d/a");
    tree.file("conf/d/a/x.yaml", "");
    tree.dir("conf/d/a/deeper");
    tree.file("conf/d/a/deeper/w.yaml", "");
    tree.dir("conf/d/b");
    tree.file("conf/d/b/y.yml", "");
    tree.dir("conf/d/.git");
    tree.file("conf/d/.git/hidden.yaml", "");
    // Without recursion, subdirectories are skipped entirely.
    EXPECT_EQ(listed("d"), (Lines{"z=d/z.yaml"}));
    context.dir_recursive = true;
    // Each directory lists its files first, then enters its subdirectories in byte order, each
    // fully before the next: a and a/deeper come before b. The hidden .git is never entered.
    EXPECT_EQ(listed("d"), (Lines{"z=d/z.yaml", "x=d/a/x.yaml", "w=d/a/deeper/w.yaml", "y=d/b/y.yml"}));
}

TEST_F(DirListing, KeysFromNamesPathsFromResolution) {
    tree.file("conf/other.yaml", "");
    // The key comes from the link's name "x", while the path comes from its resolved target.
    tree.link("../other.yaml", "conf/d/x.yaml");
    EXPECT_EQ(listed("d"), (Lines{"x=other.yaml"}));
}

TEST_F(DirListing, NotADirectoryListsNothing) {
    tree.file("conf/d/file.yaml", "");
    // A regular file, a missing path and an argument containing a NUL byte each give an empty
    // listing, not an error.
    EXPECT_EQ(listed("d/file.yaml"), Lines{});
    EXPECT_EQ(listed("missing"), Lines{});
    EXPECT_EQ(listed(std::string("d\0x", 3)), Lines{});
}

TEST_F(DirListing, Refusals) {
    tree.link(tree.path("outdir"), "conf/out_link");
    tree.dir("conf/e");
    tree.link("missing.yaml", "conf/e/gone.yaml");
    tree.dir("conf/f");
    tree.file("conf/f/ok.yaml", "");
    tree.link(tree.path("outdir"), "conf/f/zlinked");
    struct Row {
        std::string argument;
        bool recursive;
        IncludeErrorKind kind;
        std::string message;
    };
    // Each row gives an argument, the recursion setting, and the expected error kind and message.
    const Row rows[] = {
        {"out_link", false, IncludeErrorKind::IncludeConfinement,
         "'out_link' resolves outside the configured include directory"},
        {"out_link", true, IncludeErrorKind::IncludeConfinement,
         "'out_link' resolves outside the configured include directory"},
        {"../outdir", false, IncludeErrorKind::IncludeConfinement,
         "'../outdir' resolves outside the configured include directory"},
        // Lexically inside; the open directory is not.
        {"out_link/nope/..", false, IncludeErrorKind::IncludeConfinement,
         "'out_link/nope/..' resolves outside the configured include directory"},
        {"f", true, IncludeErrorKind::IncludeConfinement,
         "'" + conf("f/zlinked") + "' resolves outside the configured include directory"},
        {"e", false, IncludeErrorKind::IncludeNotFound,
         "cannot read included file '" + conf("e/gone.yaml") + "': not found"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.argument);
        context.dir_recursive = row.recursive;
        auto listing = list(row.argument);
        ASSERT_FALSE(listing);
        EXPECT_EQ(listing.error().kind, row.kind);
        EXPECT_EQ(listing.error().message, row.message);
        EXPECT_EQ(listing.error().file, conf("<root>"));
    }
    // The outside link inside f is refused only when recursion would enter it.
    context.dir_recursive = false;  // the outside link is a sub-directory, not entered
    EXPECT_EQ(listed("f"), (Lines{"ok=f/ok.yaml"}));
}

// Links to an ancestor and two links to one directory: each directory is
// listed once, and the listing ends. Run apart, so that a regression hangs a
// child, not the suite.
TEST_F(DirListing, RecursiveLinksEnd) {
    tree.file("conf/d/top.yaml", "");
    tree.dir("conf/d/a");
    tree.file("conf/d/a/inner.yaml", "");
    tree.link("..", "conf/d/a/up");
    tree.link(conf(""), "conf/d/a/root");
    tree.link("a", "conf/d/b");
    tree.link("a", "conf/d/c");
    context.dir_recursive = true;
    // Exit codes 10 and 11 separate a failed listing from a wrong key list. Each directory
    // reachable through up, root, b and c must add nothing after its first listing.
    int status = testing::run_in_child([&] {
        auto listing = list("d");
        if (!listing) return 10;
        Lines got;
        for (const ListedFile& file : *listing) got.push_back(file.key);
        return got == Lines{"top", "inner"} ? 0 : 11;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(DirListing, FifoIsListedButNeverRead) {
    tree.fifo("conf/d/pipe.yaml");
    int status = testing::run_in_child([&] {
        auto listing = list("d");
        if (!listing || listing->size() != 1) return 10;
        // The FIFO appears in the listing, but loading it fails as not a regular file instead of
        // waiting on the pipe.
        auto loaded = load_included_text(context, listing->front().path, listing->front().path, 0, {});
        if (loaded) return 11;
        return loaded.error().message == "cannot read included file '" + conf("d/pipe.yaml") + "': not a regular file"
                   ? 0
                   : 12;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(DirListing, UnreadableDirectoryFails) {
    tree.dir("conf/d/locked");
    tree.file("conf/d/locked/x.yaml", "");
    tree.chmod("conf/d/locked", 0);
    context.dir_recursive = true;
    // A privileged process could still read a mode-0 directory, so the check runs without
    // privileges.
    int status = testing::run_unprivileged([&] {
        auto listing = list("d");
        if (listing) return 10;
        const IncludeError& error = listing.error();
        bool ok = error.kind == IncludeErrorKind::IncludeNotFound &&
                  error.message == "cannot read directory: Permission denied (os error 13)" &&
                  error.file == conf("d/locked");
        return ok ? 0 : 11;
    });
    // The mode is restored once the child ends, whatever it returned, so the directory is readable
    // again before the result is checked.
    tree.chmod("conf/d/locked", 0755);
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace ostrel
