// Writing included files back: the texts each include stands for (loaded or
// re-rendered), the map of one text per file and its conflicts, files whose
// root is itself a directive, and files that held more than one document.
#include "directives/include_writeback.hpp"

#include <gtest/gtest.h>

#include "expansion_harness.hpp"

namespace ostrel {
namespace {

using testing::Loader;
using testing::TempTree;

// The value under `key` of a mapping node.
YamlNode& at(YamlNode& mapping, std::string_view key) {
    // A linear scan that returns the first pair whose key text equals `key`. It assumes every key
    // is a scalar.
    for (NodePair& pair : mapping.pairs()) {
        if (pair.key.scalar().text.view() == key) return pair.value;
    }
    // Throwing makes a missing key fail the test instead of returning a reference to nothing.
    throw std::runtime_error("no key " + std::string(key));
}

void edit(YamlNode& scalar, std::string_view text) {
    scalar.scalar().text = Text::own(text);
    // The write-back expectations below show edited files as changed and re-emitted after this
    // flag is set along with the new text.
    scalar.comments.modified = true;
}

// "path=text" per entry, the path relative to conf/, "*" after a changed one.
std::string describe(const std::vector<IncludeWrite>& writes, const std::string& conf) {
    std::string out;
    for (const IncludeWrite& write : writes) {
        // `conf.size() + 1` drops the directory and its slash, so ".../conf/part.yaml" becomes
        // "part.yaml". The trailing "|" makes both the count and the order of entries visible.
        out += write.path.substr(conf.size() + 1) + (write.changed ? "*" : "") + "=" + write.text + "|";
    }
    return out;
}

class IncludeWriteback : public ::testing::Test {
protected:
    void SetUp() override {
        tree.dir("conf");
        // The comments in `part.yaml` show that re-emission keeps them.
        tree.file("conf/part.yaml", "# head\nx: 1   # kept\ny: [a, b]\n");
        tree.file("conf/top.yaml", "!include mid.yaml\n");
        // In `top`, `mid` and `hidden`, each file's root is a directive, and `mid` also carries
        // its own comment.
        tree.file("conf/mid.yaml", "!include leaf.yaml  # mid's own\n");
        tree.file("conf/leaf.yaml", "v: 1\n");
        tree.file("conf/hidden.yaml", "!secret pw\n");
        tree.file("conf/secrets.yaml", "pw: {v: hunter2}\n");
        // `multi.yaml` holds three documents, with a document-end marker and a `%YAML` directive
        // between them.
        tree.file("conf/multi.yaml", "m: 1\n# heads the second\n--- !tag\nsecond: 2\n...\n%YAML 1.2\n---\nthird\n");
        load.options.secrets = true;
    }
    std::string conf() const { return tree.path("conf"); }

    std::vector<IncludeWrite> writeback(const DirectiveLoad& loaded) const {
        auto writes = collect_include_writeback(loaded.documents, loaded.files);
        // This uses EXPECT because the helper returns a value. On failure it yields an empty list,
        // so the caller's comparison fails as well.
        EXPECT_TRUE(writes) << writes.error().message;
        return writes ? *writes : std::vector<IncludeWrite>{};
    }

    TempTree tree;
    Loader load{tree};
};

TEST_F(IncludeWriteback, LoadedTextsUntilEdited) {
    auto loaded = load.load("a: !include part.yaml\nb: [!include part.yaml]\nc: !secret pw\n");
    ASSERT_TRUE(loaded);
    // Included twice, unedited: one entry; file 0 and secrets.yaml never.
    EXPECT_EQ(describe(writeback(*loaded), conf()), "part.yaml=# head\nx: 1   # kept\ny: [a, b]\n|");
    // Both copies edited alike: still one entry, re-emitted.
    YamlNode& root = loaded->documents[0];
    edit(at(at(root, "a"), "x"), "2");
    // The copy under `b` is reached through the sequence's first item.
    edit(at(at(root, "b").items()[0], "x"), "2");
    EXPECT_EQ(describe(writeback(*loaded), conf()), "part.yaml*=# head\nx: 2   # kept\ny: [a, b]\n|");
    // Only what changed is saved.
    std::vector<IncludeText> modified;
    collect_modified_include_texts(root, loaded->files, modified);
    // Two, one per edited occurrence, while the write list above merges them into one entry per
    // file.
    EXPECT_EQ(modified.size(), 2u);
}

TEST_F(IncludeWriteback, ConflictingCopiesAreRefused) {
    auto loaded = load.load("a: !include part.yaml\nb: !include part.yaml\n");
    ASSERT_TRUE(loaded);
    // Only the copy under `b` changes, so the two copies of one file now disagree.
    edit(at(at(loaded->documents[0], "b"), "x"), "3");
    auto writes = collect_include_writeback(loaded->documents, loaded->files);
    ASSERT_FALSE(writes);
    EXPECT_EQ(writes.error().kind, IncludeErrorKind::InvalidDirective);
    EXPECT_EQ(writes.error().message,
              "'" + tree.path("conf/part.yaml") +
                  "' is included more than once with conflicting edits; write-back cannot store two different "
                  "versions of one file");
    EXPECT_EQ(writes.error().file, tree.path("conf/part.yaml"));
    EXPECT_TRUE(writes.error().include_stack.empty());
    EXPECT_FALSE(writes.error().position);
}

TEST_F(IncludeWriteback, FilesWhoseRootIsADirectiveKeepTheirText) {
    auto loaded = load.load("a: !include top.yaml\nh: !include hidden.yaml\n");
    ASSERT_TRUE(loaded);
    YamlNode& root = loaded->documents[0];
    EXPECT_EQ(describe(writeback(*loaded), conf()),
              "top.yaml=!include mid.yaml\n|mid.yaml=!include leaf.yaml  # mid's own\n|leaf.yaml=v: 1\n|"
              "hidden.yaml=!secret pw\n|");
    // The edit goes to the innermost file; a secret's value goes nowhere.
    edit(at(at(root, "a"), "v"), "2");
    // The value under `h` came from `secrets.yaml` through `hidden.yaml`. The expectation below
    // shows `hidden.yaml` unchanged.
    edit(at(at(root, "h"), "v"), "changed");
    EXPECT_EQ(describe(writeback(*loaded), conf()),
              "top.yaml=!include mid.yaml\n|mid.yaml=!include leaf.yaml  # mid's own\n|leaf.yaml*=v: 2\n|"
              "hidden.yaml=!secret pw\n|");
    std::vector<IncludeText> modified;
    collect_modified_include_texts(root, loaded->files, modified);
    // Only the innermost include, `leaf.yaml`, counts as modified.
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_EQ(loaded->files.paths[modified[0].file_id], tree.path("conf/leaf.yaml"));
}

TEST_F(IncludeWriteback, LaterDocumentsStayAsWritten) {
    auto loaded = load.load("a: !include multi.yaml\n");
    ASSERT_TRUE(loaded);
    // Only the first document is re-rendered. Everything after it, including the comment that
    // precedes the second `---`, is kept byte for byte.
    edit(at(at(loaded->documents[0], "a"), "m"), "5");
    EXPECT_EQ(describe(writeback(*loaded), conf()),
              "multi.yaml*=m: 5\n# heads the second\n--- !tag\nsecond: 2\n...\n%YAML 1.2\n---\nthird\n|");
}

TEST_F(IncludeWriteback, EditsInListedContentAreRefused) {
    tree.dir("conf/d");
    tree.file("conf/d/x.yaml", "p: !include ../part.yaml\nq: 1\n");
    auto loaded = load.load("a: 1\nlisted: !include_dir_named d\n");
    ASSERT_TRUE(loaded);
    YamlNode& listed = at(loaded->documents[0], "listed");
    // The root's own content, and a file that a listed file includes, are
    // written back as usual.
    edit(at(loaded->documents[0], "a"), "2");
    // `part.yaml` is reached through a file listed by the directory include, and it is still
    // written back. The root's own edit to `a` adds no entry.
    edit(at(at(at(listed, "x"), "p"), "x"), "2");
    EXPECT_EQ(describe(writeback(*loaded), conf()), "part.yaml*=# head\nx: 2   # kept\ny: [a, b]\n|");
    // `q` belongs to the listed file itself, so both collectors must now refuse.
    edit(at(at(listed, "x"), "q"), "2");
    for (auto writes : {collect_include_writeback(loaded->documents, loaded->files),
                        collect_modified_include_writeback(loaded->documents, loaded->files)}) {
        ASSERT_FALSE(writes);
        EXPECT_EQ(writes.error().kind, IncludeErrorKind::InvalidDirective);
        EXPECT_EQ(writes.error().message,
                  "cannot write back an edit inside content listed by !include_dir_named 'd': files listed by a "
                  "directory are not written back");
        // The error points at the root file, where the directory include is written.
        EXPECT_EQ(writes.error().file, loaded->files.paths[0]);
        ASSERT_TRUE(writes.error().position);
        // Line numbers count from 0, so 1 is the line of `listed:`.
        EXPECT_EQ(writes.error().position->line, 1u);
    }
}

TEST(LaterDocuments, WhereTheyBegin) {
    struct Row {
        std::string text;
        std::optional<std::uint32_t> offset;
    };
    // Each row gives the offset where the text after the first document begins, or none. "a: 1\n#
    // c\n\n--- b" gives 5: the comment before `---` goes with the later document. "[1, 2] #
    // c\n---\nx" gives 11: a comment on the same line stays with the first. A leading `---` does
    // not count ("---\n--- b\n" gives 4), and neither does `---` inside a block scalar. CRLF
    // counts two bytes.
    const std::vector<Row> rows = {
        {"one\n", std::nullopt},         {"--- a\n", std::nullopt},
        {"a: |\n  ---\n", std::nullopt}, {"a\n--- b\n", 2},
        {"a: 1\n# c\n\n--- b", 5},       {"[1, 2] # c\n---\nx", 11},
        {"a: 1\n...\nb: 2\n", 5},        {"---\n--- b\n", 4},
        {"--- &x\n--- b\n", 7},          {"a: |\n  x\n\n--- y\n", 10},
        {"a\r\n--- b\r\n", 3},           {"--- \"a\nb\"\n--- c", 10},
    };
    for (const Row& row : rows) EXPECT_EQ(later_documents_offset(row.text), row.offset) << row.text;
}

}  // namespace
}  // namespace ostrel
