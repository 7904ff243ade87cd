// Resolving, confining and reading included files, with the attacks a
// configuration tree can hold.
#include "directives/include_files.hpp"

#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <thread>

#include "temp_tree.hpp"

namespace ostrel {
namespace {

using testing::TempTree;

// The path and text registered by a successful include, copied out of the file table.
struct Included {
    std::string path;
    std::string text;
};

// What `!include argument` in file `file_id` reads: resolution, the cycle
// test and the confined read, in the directive's order.
std::expected<Included, IncludeError> include(IncludeContext& context, std::string_view argument,
                                              std::uint32_t file_id = 0, const IncludeChain& chain = {}) {
    // Resolution needs the including file's id to find its directory; the chain is passed on only
    // for any error it may carry.
    auto resolved = resolve_include_argument(context, argument, file_id, chain);
    if (!resolved) return std::unexpected(resolved.error());
    // The cycle test runs on the resolved path before any read, so a file already on the chain is
    // never read again.
    if (auto cycle = check_include_cycle(*resolved, argument, chain); !cycle) return std::unexpected(cycle.error());
    auto id = load_included_text(context, *resolved, argument, file_id, chain);
    if (!id) return std::unexpected(id.error());
    return Included{context.files.paths[*id], context.files.sources[*id]};
}

// T/outside.yaml, T/outdir/, T/conf-evil/ beside the include root T/conf.
class IncludeFiles : public ::testing::Test {
protected:
    // Files and directories beside conf each hold SECRET, which no include may ever return.
    void SetUp() override {
        tree.file("outside.yaml", "outside: SECRET\n");
        tree.dir("outdir");
        tree.file("outdir/x.yaml", "outdir: SECRET\n");
        tree.dir("conf-evil");
        tree.file("conf-evil/x.yaml", "evil: SECRET\n");
        tree.dir("conf");
        tree.file("conf/inside.yaml", "inside: 1\n");
        tree.file("conf/empty.yaml", "");
        tree.file("conf/bad.yaml", "key: \xff\xfe\n");
        // A relative link inside conf, read under its target's path conf/inside.yaml.
        tree.link("inside.yaml", "conf/alias.yaml");
        tree.dir("conf/sub");
        tree.file("conf/sub/a.yaml", "a: 1\n");
        tree.file("conf/sub/b.yaml", "b: 1\n");
        tree.link(tree.path("outside.yaml"), "conf/link_out.yaml");
        tree.link(tree.path("outdir"), "conf/dir_out");
        tree.link("/dev/zero", "conf/zero.yaml");
        tree.link("missing-target.yaml", "conf/dangling.yaml");
        tree.link("loop_b.yaml", "conf/loop_a.yaml");
        tree.link("loop_a.yaml", "conf/loop_b.yaml");
        // The root is conf, and of the three flags only includes is on.
        context = new_include_context(tree.path("conf"), true, false, false);
        // Id 0 stands for the including file in rows that pass no id, so errors against the
        // including file name conf/<root>.
        register_file(context, tree.path("conf/<root>"), "");
    }

    std::string conf(std::string_view rel) const { return tree.path("conf/" + std::string(rel)); }

    TempTree tree;
    IncludeContext context;
};

TEST_F(IncludeFiles, AttackTable) {
    enum class Expect { Outside, NotFound, Reads };
    struct Row {
        std::string argument;
        Expect expect;
        std::string reason;  // the reader's text for NotFound
        std::string file;    // the error's file; empty: the including file
    };
    const std::string name300(300, 'n');
    const std::string with_nul("inside.yaml\0x", 13);
    // Rows split three ways. Confinement refusals keep the including file as the error's file.
    // Read failures name the path tried, or the including file when the name did not resolve.
    // Reads report the canonical path, e.g. 'alias.yaml' reads as inside.yaml.
    const Row rows[] = {
        {"../outside.yaml", Expect::Outside, "", ""},
        {"../none.yaml", Expect::Outside, "", ""},
        {tree.path("outside.yaml"), Expect::Outside, "", ""},
        {"/etc/passwd", Expect::Outside, "", ""},
        {"sub/../../outside.yaml", Expect::Outside, "", ""},
        {"../conf-evil/x.yaml", Expect::Outside, "", ""},  // shares the root's name as a prefix
        {tree.path("conf-evil/x.yaml"), Expect::Outside, "", ""},
        {"link_out.yaml", Expect::Outside, "", ""},
        {"dir_out/x.yaml", Expect::Outside, "", ""},
        // Does not canonicalise; its lexical form is inside, but opening it
        // follows dir_out: only the check of what was opened refuses it.
        {"dir_out/nope/../x.yaml", Expect::Outside, "", ""},
        {"dir_out", Expect::Outside, "", ""},
        {"/dev/zero", Expect::Outside, "", ""},
        {"zero.yaml", Expect::Outside, "", ""},
        {with_nul, Expect::NotFound, "file name contained an unexpected NUL byte", conf(with_nul)},
        {name300 + ".yaml", Expect::NotFound, "File name too long (os error 36)", conf(name300 + ".yaml")},
        {"dangling.yaml", Expect::NotFound, "not found", ""},
        {"loop_a.yaml", Expect::NotFound, "not found", ""},
        {"none.yaml", Expect::NotFound, "No such file or directory (os error 2)", conf("none.yaml")},
        {"sub", Expect::NotFound, "Is a directory (os error 21)", conf("sub")},
        {".", Expect::NotFound, "Is a directory (os error 21)", tree.path("conf")},
        {"bad.yaml", Expect::NotFound, "stream did not contain valid UTF-8", conf("bad.yaml")},
        {"sub/../../conf/inside.yaml", Expect::Reads, "", conf("inside.yaml")},
        {"alias.yaml", Expect::Reads, "", conf("inside.yaml")},
        {conf("sub/a.yaml"), Expect::Reads, "", conf("sub/a.yaml")},
    };
    // A chain from elsewhere, showing that every error carries the caller's chain unchanged.
    const IncludeChain chain = {{"/elsewhere/parent.yaml", 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.argument);
        auto result = include(context, row.argument, 0, chain);
        if (row.expect == Expect::Reads) {
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_EQ(result->path, row.file);
            continue;
        }
        // On an unexpected success, the text that was read is shown.
        ASSERT_FALSE(result) << result->text;
        const IncludeError& error = result.error();
        EXPECT_EQ(error.include_stack, chain);
        EXPECT_FALSE(error.position);
        EXPECT_EQ(error.file, row.file.empty() ? conf("<root>") : row.file);
        if (row.expect == Expect::Outside) {
            EXPECT_EQ(error.kind, IncludeErrorKind::IncludeConfinement);
            EXPECT_EQ(error.message, "'" + row.argument + "' resolves outside the configured include directory");
        } else {
            EXPECT_EQ(error.kind, IncludeErrorKind::IncludeNotFound);
            EXPECT_EQ(error.message, "cannot read included file '" + row.argument + "': " + row.reason);
        }
    }
    // Even across all the failures, no registered text holds outside content.
    for (const std::string& text : context.files.sources) EXPECT_EQ(text.find("SECRET"), std::string::npos);
}

TEST_F(IncludeFiles, ReadsRegistersAndCounts) {
    auto first = include(context, "inside.yaml");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text, "inside: 1\n");
    auto again = include(context, "alias.yaml");
    ASSERT_TRUE(again);
    // The root plus two reads; a link and its target are not merged into one entry.
    EXPECT_EQ(context.files.size(), 3u);  // read twice, registered twice
    EXPECT_EQ(context.files.paths[1], conf("inside.yaml"));
    EXPECT_EQ(context.files.paths[2], conf("inside.yaml"));
    // files_loaded counts loads only, not the root's registration.
    EXPECT_EQ(context.files_loaded, 2u);

    auto empty = include(context, "empty.yaml");
    ASSERT_TRUE(empty);
    // An empty file reads as an empty text, not as an error.
    EXPECT_EQ(empty->text, "");
}

TEST_F(IncludeFiles, ArgumentsAreRelativeToTheIncludingFile) {
    // sub/a.yaml's id gives conf/sub as the base that b.yaml is resolved against.
    std::uint32_t a = register_file(context, conf("sub/a.yaml"), "");
    auto b = include(context, "b.yaml", a);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->path, conf("sub/b.yaml"));

    // A bare file name gives an empty base, while '/' and an unknown id fall back to include_dir.
    std::uint32_t bare = register_file(context, "bare.yaml", "");
    std::uint32_t slash = register_file(context, "/", "");
    EXPECT_EQ(include_base_directory(context, bare), "");  // the working directory
    EXPECT_EQ(include_base_directory(context, slash), context.include_dir);
    EXPECT_EQ(include_base_directory(context, 999), context.include_dir);
    EXPECT_EQ(include_base_directory(context, a), conf("sub"));
}

TEST_F(IncludeFiles, DepthLimit) {
    IncludeChain chain;
    // A chain of 49 frames passes; once a 50th is pushed, the check fails.
    for (std::uint32_t i = 0; i < 49; ++i) chain.push_back({conf("f" + std::to_string(i) + ".yaml"), i});
    EXPECT_TRUE(check_include_depth(context, 0, chain));
    chain.push_back({conf("f49.yaml"), 49});
    auto error = check_include_depth(context, 0, chain);
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().kind, IncludeErrorKind::IncludeDepth);
    EXPECT_EQ(error.error().message, "include chain exceeds the maximum depth of 50");
    EXPECT_EQ(error.error().file, conf("<root>"));
    // The error carries the chain as it stood, all 50 frames.
    EXPECT_EQ(error.error().include_stack, chain);
}

TEST_F(IncludeFiles, FileLimitCountsBeforeTheRead) {
    // Starting at 9998, the failed read is load 9999, inside.yaml is load 10000, and the next
    // would be 10001, which is refused before the read.
    context.files_loaded = 9998;
    EXPECT_FALSE(include(context, "none.yaml"));   // fails, but counts
    EXPECT_TRUE(include(context, "inside.yaml"));  // the 10,000th load
    auto error = include(context, "inside.yaml");
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().kind, IncludeErrorKind::IncludeDepth);
    EXPECT_EQ(error.error().message,
              "include expansion exceeded the maximum of 10000 files (a fan-out of nested includes)");
    // The error names the resolved file that would have been load 10001.
    EXPECT_EQ(error.error().file, conf("inside.yaml"));
    // Only the one successful read was registered; neither the missing file nor the refused load
    // adds an entry.
    EXPECT_EQ(context.files.size(), 2u);
}

TEST_F(IncludeFiles, CycleComparesComponents) {
    // The second frame spells inside.yaml with a doubled and a trailing slash, and the alias still
    // matches it, so paths are compared by component rather than as strings.
    const IncludeChain chain = {{conf("sub/a.yaml"), 0}, {tree.path("conf//inside.yaml/"), 3}};
    auto error = include(context, "alias.yaml", 0, chain);
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().kind, IncludeErrorKind::CircularInclude);
    EXPECT_EQ(error.error().message, "circular include detected: 'alias.yaml'");
    // The error's file is the resolved target, reached here through the alias link.
    EXPECT_EQ(error.error().file, conf("inside.yaml"));
    EXPECT_EQ(error.error().include_stack, chain);
    // A path that is not on the chain passes under the same chain.
    EXPECT_TRUE(include(context, "sub/b.yaml", 0, chain));
}

// A FIFO is never opened: reading it would block until a writer comes.
TEST_F(IncludeFiles, FifoFailsWithoutBlocking) {
    tree.fifo("conf/fifo.yaml");
    // Exit code 10 marks an unexpected success, 11 a wrong error, and 0 a pass.
    int status = testing::run_in_child([&] {
        auto result = include(context, "fifo.yaml");
        if (result) return 10;
        bool ok = result.error().kind == IncludeErrorKind::IncludeNotFound &&
                  result.error().message == "cannot read included file 'fifo.yaml': not a regular file";
        return ok ? 0 : 11;
    });
    EXPECT_EQ(status, 0);
}

TEST_F(IncludeFiles, PermissionDenied) {
    tree.file("conf/locked.yaml", "locked: 1\n");
    // With every permission bit cleared, the read must fail with the OS permission error, code 13.
    tree.chmod("conf/locked.yaml", 0);
    int status = testing::run_unprivileged([&] {
        auto result = include(context, "locked.yaml");
        if (result) return 10;
        return result.error().message == "cannot read included file 'locked.yaml': Permission denied (os error 13)"
                   ? 0
                   : 11;
    });
    EXPECT_EQ(status, 0);
}

// One thread keeps exchanging an inside file and a link to an outside file
// under one name while this one includes that name: whatever the timing, the
// outside content never comes back.
TEST_F(IncludeFiles, SwappedLinkNeverYieldsOutsideContent) {
    // renameat2 with RENAME_EXCHANGE swaps the two names in one step, so race.yaml is at any
    // moment either the inside file or the link to outside.yaml.
    tree.file("conf/race.yaml", "race: inside\n");
    tree.link(tree.path("outside.yaml"), "conf/race-swap.yaml");
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        std::string a = conf("race.yaml"), b = conf("race-swap.yaml");
        // Relaxed order is enough here, since stop only ends the loop and guards no other data.
        while (!stop.load(std::memory_order_relaxed))
            ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    });
    int reads = 0, refusals = 0;
    for (int i = 0; i < 20000; ++i) {
        // Resetting the counter on each pass keeps 20000 loads from reaching the 10000-file limit.
        context.files_loaded = 0;
        auto result = include(context, "race.yaml");
        if (result) {
            ++reads;
            EXPECT_EQ(result->text, "race: inside\n");
        } else {
            ++refusals;
            // Either kind is accepted, since the timing of a swap decides which check sees the
            // link.
            EXPECT_TRUE(result.error().kind == IncludeErrorKind::IncludeConfinement ||
                        result.error().kind == IncludeErrorKind::IncludeNotFound)
                << result.error().message;
        }
    }
    stop = true;
    swapper.join();
    // Every pass ends in one of the two outcomes.
    EXPECT_EQ(reads + refusals, 20000);
}

}  // namespace
}  // namespace ostrel
