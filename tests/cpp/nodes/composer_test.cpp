// The composer and comment attachment over small texts, compared through the
// debug dump; the corpus; nesting limits; teardown on a small stack.

#include "nodes/composer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "decode/decoder.hpp"
#include "nodes/comment_attachment.hpp"
#include "support/node_dump.hpp"
#include "small_stack.hpp"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

struct Case {
    std::string text;
    std::string expected;  // the dump, or "ERROR message @line:column"
};

std::string compose_dump(std::string_view text, const NodeDumpOptions& options = {}) {
    auto roots = parse_roundtrip_documents(text);
    if (!roots) {
        return "ERROR " + roots.error().message + " @" + std::to_string(roots.error().span.line) + ":" +
               std::to_string(roots.error().span.column);
    }
    return dump_yaml_documents(*roots, options);
}

void run_table(const std::vector<Case>& cases, const NodeDumpOptions& options = {}) {
    for (const Case& c : cases) EXPECT_EQ(compose_dump(c.text, options), c.expected) << "text: " << c.text;
}

TEST(Composer, Documents) {
    run_table({
        {"", ""},
        {"# only a comment\n", ""},
        // "---" alone is a Null root, zero-width where the document ends.
        {"---", "null @0:3-0:3 ---\n"},
        {"--- a\n--- b", "plain \"a\" @0:4-0:5 ---\nplain \"b\" @1:4-1:5 ---\n"},
        {"%YAML 1.2\n---\n", "null @2:0-2:0 --- %\"YAML 1.2\"\n"},
        {"%YAML 1.2\n%TAG !e! tag:e:\n--- !e!x a\n",
         "plain \"a\" @2:9-2:10 !e!x --- %\"YAML 1.2\" %\"TAG !e! tag:e:\"\n"},
        // Comments between an empty document and the next head the empty one.
        {"---\n# c\n---\na: 1",
         "null @2:0-2:0 --- head=[\" c\"]\n"
         "map @3:0-3:4 ---\n"
         "  ? plain \"a\" @3:0-3:1\n"
         "  : plain \"1\" @3:3-3:4 pad=1\n"},
        // A document of a tag alone: a Null root at the event that ends it.
        {"!t", "null @0:2-0:2 !t\n"},
        {"a\n...\nb", "plain \"a\" @0:0-0:1\nplain \"b\" @2:0-2:1\n"},
    });
}

TEST(Composer, EmptyNodesAndFlowPairs) {
    run_table({
        // An absent value has all-zero positions; an empty "- " sits at its dash.
        {"a:\n", "map @0:0-0:1\n  ? plain \"a\" @0:0-0:1\n  : null @0:0-0:0\n"},
        {"- x\n-\n- b",
         "seq @0:0-2:3\n  - plain \"x\" @0:2-0:3 pad=1\n  - null @1:0-1:0\n  - plain \"b\" @2:2-2:3 pad=1\n"},
        {"{a: , b}",
         "map{} @0:0-0:7\n  ? plain \"a\" @0:1-0:2\n  : null @0:0-0:0\n  ? plain \"b\" @0:6-0:7\n  : null @0:0-0:0\n"},
        // A FlowEntry where a node should start ends an anchored empty node.
        {"[&x , b]", "seq[] @0:0-0:7\n  - null @0:4-0:4 &x\n  - plain \"b\" @0:6-0:7\n"},
        // A pair in a flow sequence is a one-pair flow mapping, zero-width
        // where the pair begins.
        {"[a: b]",
         "seq[] @0:0-0:1\n  - map{} @0:1-0:1\n    ? plain \"a\" @0:1-0:2\n    : plain \"b\" @0:4-0:5 pad=1\n"},
        {"[: x]", "seq[] @0:0-0:1\n  - map{} @0:1-0:1\n    ? null @0:1-0:1\n    : plain \"x\" @0:3-0:4\n"},
        // The key's properties are the key's alone, not the pair's.
        {"[&a k: v]",
         "seq[] @0:0-0:4\n  - map{} @0:4-0:4\n    ? plain \"k\" @0:4-0:5 &a\n    : plain \"v\" @0:7-0:8 pad=1\n"},
        {"[? a]", "seq[] @0:0-0:1\n  - map{} @0:1-0:1\n    ? plain \"a\" @0:3-0:4 explicit-key\n    : null @0:1-0:1\n"},
        {"[[a]: ]",
         "seq[] @0:0-0:1\n  - map{} @0:1-0:1\n    ? seq[] @0:1-0:3\n      - plain \"a\" @0:2-0:3\n"
         "    : null @0:1-0:1\n"},
        // A tag before the next key is a tagged Null at that key.
        {"a: !t\nb: c",
         "map @0:0-1:4\n  ? plain \"a\" @0:0-0:1\n  : null @1:0-1:0 !t\n  ? plain \"b\" @1:0-1:1\n"
         "  : plain \"c\" @1:3-1:4 pad=1\n"},
    });
}

TEST(Composer, PropertiesStylesAndKeys) {
    run_table({
        // Tags stay as written; a second tag wins.
        {"!!str &a x", "plain \"x\" @0:9-0:10 &a !!str\n"},
        {"!x !y z", "plain \"z\" @0:6-0:7 !y\n"},
        {"- 'a'\n- \"b\\tc\"\n- *x", "ERROR unknown alias: *x @2:2"},
        {"- &x 'a'\n- \"b\\tc\"\n- *x",
         "seq @0:0-2:2\n  - single \"a\" @0:5-0:8 &x\n  - double \"b\\tc\" @1:2-1:8 pad=1\n  - *x @2:2-2:2 pad=1\n"},
        {"? - a\n: b",
         "map @0:0-1:3\n  ? seq @0:2-0:5 explicit-key\n    - plain \"a\" @0:4-0:5 pad=1\n"
         "  : plain \"b\" @1:2-1:3\n"},
        // A nested sequence on its parent's dash line is compact.
        {"- - a\n  - b",
         "seq @0:0-1:5\n  - seq @0:2-1:5 compact\n    - plain \"a\" @0:4-0:5 pad=1\n"
         "    - plain \"b\" @1:4-1:5 pad=1\n"},
        {"-   x", "seq @0:0-0:5\n  - plain \"x\" @0:4-0:5 pad=3\n"},
    });
}

TEST(Composer, BlockScalarsKeepTheirSource) {
    run_table({
        // raw runs from the indicator through the last consumed line break:
        // neither the next line's indentation nor anything after is in it.
        {"- |\n  one\n- >-\n  two\n- k: |+\n    keep\n\n  j: 1\n",
         "seq @0:0-7:6\n"
         "  - literal \"one\\n\" @0:2-2:0 pad=1 raw=\"|\\n  one\\n\"\n"
         "  - folded \"two\" @2:2-4:0 pad=1 raw=\">-\\n  two\\n\"\n"
         "  - map @4:2-7:6\n"
         "    ? plain \"k\" @4:2-4:3\n"
         "    : literal \"keep\\n\\n\" @4:5-7:2 pad=1 raw=\"|+\\n    keep\\n\\n\"\n"
         "    ? plain \"j\" @7:2-7:3\n"
         "    : plain \"1\" @7:5-7:6 pad=1\n"},
        {"a: |  # header\n  x",
         "map @0:0-1:3\n  ? plain \"a\" @0:0-0:1\n"
         "  : literal \"x\\n\" @0:3-1:3 pad=1 raw=\"|  # header\\n  x\"\n"},
        // Blanks ending the text are the scalar's last line: content here.
        {"a: |\n  x\n   ",
         "map @0:0-2:3\n  ? plain \"a\" @0:0-0:1\n"
         "  : literal \"x\\n \\n\" @0:3-2:3 pad=1 raw=\"|\\n  x\\n   \"\n"},
        {"a: 'q'\nb: p",
         "map @0:0-1:4\n  ? plain \"a\" @0:0-0:1\n  : single \"q\" @0:3-0:6 pad=1\n"
         "  ? plain \"b\" @1:0-1:1\n  : plain \"p\" @1:3-1:4 pad=1\n"},
    });
}

TEST(Composer, Failures) {
    run_table({
        {"- *a\n- &a x", "ERROR unknown alias: *a @0:2"},
        {"--- &a x\n--- *a", "ERROR unknown alias: *a @1:4"},
        {"&a [*a]", "ERROR unknown alias: *a @0:4"},
        {"&a &b x", "ERROR a node cannot have two anchors @0:3"},
        {"&a *b", "ERROR an alias node cannot have an anchor or tag @0:3"},
        {"a: 1\n- b", "ERROR a block collection cannot be a mapping key @1:0"},
        {"a: 1\nb\nc: 2", "ERROR expected ':' after mapping key @1:0"},
        // Nothing opens a block mapping on an implicit key's line, whatever
        // the key begins with.
        {"&y a: b: c", "ERROR a block collection cannot be a mapping key @0:7"},
        {"a: ? b", "ERROR a block collection cannot be a mapping key @0:3"},
        {"[a]: : b", "ERROR a block collection cannot be a mapping key @0:5"},
        // Whatever an entry begins with, without its ":" it is no key.
        {"a: 1\n!t\nc: 2", "ERROR expected ':' after mapping key @1:0"},
        {"a:\n  b: 1\n  &x [y]\n", "ERROR expected ':' after mapping key @2:2"},
        {"a: &x 1\n*x\n", "ERROR expected ':' after mapping key @1:0"},
        {"a: 1\n{x: 1}\n", "ERROR expected ':' after mapping key @1:0"},
        {"? a\n!t b\n", "ERROR expected ':' after mapping key @1:0"},
        {"[k] :: \n", "ERROR expected ':' after mapping key @0:0"},
        // A node at its mapping's column is the next entry, not a value, a
        // "?" key's content or an indentless item; a key's ":" is on its line.
        {"a:\nb\n", "ERROR expected ':' after mapping key @1:0"},
        {"- ?\n  x\n", "ERROR expected ':' after mapping key @1:2"},
        {"a: &x\n[b]\n", "ERROR expected ':' after mapping key @1:0"},
        {"a:\n|\n x\n", "ERROR expected ':' after mapping key @1:0"},
        {"a:\n-\nb\n", "ERROR expected ':' after mapping key @2:0"},
        {"a: 1\nb\n# c\n: 2\n", "ERROR expected ':' after mapping key @1:0"},
        {"- [a]\n  b: c\n", "ERROR unexpected content after a block sequence item @1:2"},
        {"a: 'x", "ERROR unterminated single-quoted scalar @0:3"},
        // The structure is checked as the plain decoder checks it.
        {"[a]\n[b]", "ERROR trailing content after document @1:0"},
        {"%YAML 1.2\na: 1", "ERROR directive must be followed by a document start (---) @0:0"},
        {"!e!x a", "ERROR undefined tag handle: !e! @0:0"},
    });
}

TEST(Composer, ByteOrderMark) {
    const std::string text =
        "\xEF\xBB\xBF"
        "a: b\n";
    auto roots = parse_roundtrip_documents(text);
    ASSERT_TRUE(roots.has_value());
    EXPECT_EQ(dump_yaml_documents(*roots, {.offsets = true}),
              "map @0:0/3-0:4/7 bom\n  ? plain \"a\" @0:0/3-0:1/4\n  : plain \"b\" @0:3/6-0:4/7 pad=1\n");
}

TEST(Composer, FileIdIsStampedEverywhere) {
    auto roots = parse_roundtrip_file("a:\nb: 1", 7);
    ASSERT_TRUE(roots.has_value());
    const YamlNode& map = (*roots)[0];
    EXPECT_EQ(map.span.file_id, 7u);
    for (const NodePair& pair : map.pairs()) {
        EXPECT_EQ(pair.key.span.file_id, 7u);
        EXPECT_EQ(pair.value.span.file_id, 7u);
    }
}

TEST(Composer, LineBreakVariantsGiveTheSameTree) {
    const std::string lf = "a:  # k\n  - x # c\n\n\n  - 'y'\n# end\n";
    std::string crlf, cr;
    for (char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
    }
    const NodeDumpOptions no_offsets{};
    const std::string expected =
        "map @0:0-4:7 foot=[\" end\"]\n"
        "  ? plain \"a\" @0:0-0:1\n"
        "  : seq @1:2-4:7 head=[\" k\"]\n"
        "    - plain \"x\" @1:4-1:5 inline=\" c\" spaces=1 pad=1\n"
        "    - single \"y\" @4:4-4:7 blank=2 pad=1\n";
    EXPECT_EQ(compose_dump(lf, no_offsets), expected);
    EXPECT_EQ(compose_dump(crlf, no_offsets), expected);
    EXPECT_EQ(compose_dump(cr, no_offsets), expected);
}

TEST(CommentAttachment, HeadsBlanksAndInlines) {
    run_table(
        {
            // A comment above an entry heads its key; blank lines above the
            // comment count, those between comment and key do not.
            {"a: 1\n\n\n# c\n\nb: 2",
             "map\n  ? plain \"a\"\n  : plain \"1\" pad=1\n  ? plain \"b\" blank=2 head=[\" c\"]\n  : plain \"2\" "
             "pad=1\n"},
            // The first node never has blank lines before it.
            {"\n\n# first\na: 1", "map head=[\" first\"]\n  ? plain \"a\"\n  : plain \"1\" pad=1\n"},
            // A comment after a key and its value goes to the value, never the key.
            {"a: b # c", "map\n  ? plain \"a\"\n  : plain \"b\" inline=\" c\" spaces=1 pad=1\n"},
            // Spaces before "#" are counted in the source, not from the end of
            // the unescaped text.
            {"s: \"a\\tb\"   # t", "map\n  ? plain \"s\"\n  : double \"a\\tb\" inline=\" t\" spaces=3 pad=1\n"},
            {"k:    'v'\t# t", "map\n  ? plain \"k\"\n  : single \"v\" inline=\" t\" spaces=1 pad=4\n"},
            // On a key line whose value starts below, the comment heads the value.
            {"a: # k\n  b: 1\n",
             "map\n  ? plain \"a\"\n  : map head=[\" k\"]\n    ? plain \"b\"\n    : plain \"1\" pad=1\n"},
            // Between documents: a head of the second root.
            {"--- a\n# between\n--- b\n", "plain \"a\" ---\nplain \"b\" --- head=[\" between\"]\n"},
            {"x # c\n", "plain \"x\" inline=\" c\" spaces=1\n"},
            // A comment after a flow collection on its first line is the
            // collection's; one after its closing line heads the next node.
            {"ports: [80, 443]  # web\nb: {x: 1,\n  y: 2} # m\nc: 1",
             "map\n  ? plain \"ports\"\n  : seq[] inline=\" web\" spaces=2 pad=1\n    - plain \"80\"\n    - plain "
             "\"443\"\n"
             "  ? plain \"b\"\n  : map{} pad=1\n    ? plain \"x\"\n    : plain \"1\" pad=1\n    ? plain \"y\"\n"
             "    : plain \"2\" pad=1\n  ? plain \"c\" head=[\" m\"]\n  : plain \"1\" pad=1\n"},
            // An empty node with properties stands at the next event: a
            // comment on that line is the next node's, one before it its head.
            {"a: !t\nb: c # x\n",
             "map\n  ? plain \"a\"\n  : null !t\n  ? plain \"b\"\n  : plain \"c\" inline=\" x\" spaces=1 pad=1\n"},
            {"!t\n# c", "null !t head=[\" c\"]\n"},
            // An empty value takes the comment on its key's line (or on the
            // ":" line of an explicit key), whatever line that is.
            {"x: 1\na: # about a\nb: 1\n",
             "map\n  ? plain \"x\"\n  : plain \"1\" pad=1\n  ? plain \"a\"\n  : null inline=\" about a\" spaces=1\n"
             "  ? plain \"b\"\n  : plain \"1\" pad=1\n"},
            {"x: 1\na: !t   # c\nb: 1\n",
             "map\n  ? plain \"x\"\n  : plain \"1\" pad=1\n  ? plain \"a\"\n  : null !t inline=\" c\" spaces=3\n"
             "  ? plain \"b\"\n  : plain \"1\" pad=1\n"},
            {"x: 1\n? k # c\n? j\n:  # d\nb: 1\n",
             "map\n  ? plain \"x\"\n  : plain \"1\" pad=1\n  ? plain \"k\" explicit-key\n"
             "  : null inline=\" c\" spaces=1\n"
             "  ? plain \"j\" explicit-key\n  : null inline=\" d\" spaces=2\n  ? plain \"b\"\n  : plain \"1\" pad=1\n"},
            {"x: 1\n: # no key\nb: 1\n",
             "map\n  ? plain \"x\"\n  : plain \"1\" pad=1\n  ? null\n  : null inline=\" no key\" spaces=1\n"
             "  ? plain \"b\"\n  : plain \"1\" pad=1\n"},
            // A quoted or plain scalar over several lines takes the comment
            // after it on its last line; a block scalar does not.
            {"a: \"x\n  y\"  # q\nb: p\n  q # p\nc: |\n  z\nd: 1 # d\n",
             "map\n  ? plain \"a\"\n  : double \"x y\" inline=\" q\" spaces=2 pad=1\n  ? plain \"b\"\n"
             "  : plain \"p q\" inline=\" p\" spaces=1 pad=1\n  ? plain \"c\"\n"
             "  : literal \"z\\n\" pad=1 raw=\"|\\n  z\\n\"\n"
             "  ? plain \"d\"\n  : plain \"1\" inline=\" d\" spaces=1 pad=1\n"},
            // Inside brackets no empty value takes one.
            {"x: 1\nm: {a: ,\n  b: } # c\n",
             "map foot=[\" c\"]\n  ? plain \"x\"\n  : plain \"1\" pad=1\n  ? plain \"m\"\n  : map{} pad=1\n"
             "    ? plain \"a\"\n    : null\n"
             "    ? plain \"b\"\n    : null\n"},
            // A quoted scalar's source lines are its own, not blank lines.
            {"a: 'x\n\n  y'\nb: 1\n",
             "map\n  ? plain \"a\"\n  : single \"x\\ny\" pad=1\n  ? plain \"b\"\n  : plain \"1\" pad=1\n"},
        },
        {.positions = false});
}

TEST(CommentAttachment, FootComments) {
    run_table(
        {
            {"x\n# after\n", "plain \"x\" foot=[\" after\"]\n"},
            {"a:\n  b: 1\n  # under b\n# root\n",
             "map foot=[\" root\"]\n  ? plain \"a\"\n  : map foot=[\" under b\"]\n    ? plain \"b\"\n    : plain \"1\" "
             "pad=1\n"},
            {"a:\n  b:\n    c: 1\n    # c-level\n  # b-level\n",
             "map\n  ? plain \"a\"\n  : map foot=[\" b-level\"]\n    ? plain \"b\"\n    : map foot=[\" c-level\"]\n"
             "      ? plain \"c\"\n      : plain \"1\" pad=1\n"},
            {"- [a, b]\n  # in\n", "seq foot=[\" in\"]\n  - seq[] pad=1\n    - plain \"a\"\n    - plain \"b\"\n"},
            // At the end of a mapping, a comment at the column of its keys is
            // its own, also after an indentless sequence; right of it, the
            // sequence's.
            {"x:\n- a\n# end\n", "map foot=[\" end\"]\n  ? plain \"x\"\n  : seq\n    - plain \"a\" pad=1\n"},
            {"x:\n- a\n  # end\n", "map\n  ? plain \"x\"\n  : seq foot=[\" end\"]\n    - plain \"a\" pad=1\n"},
        },
        {.positions = false});
}

// Comment lines right of the entries' column, between two entries, are the
// foot of the collection above them, as at the end of the text: they do not
// head the next entry.
TEST(CommentAttachment, FootCommentsBeforeTheNextEntry) {
    run_table(
        {
            {"x:\n  y: 1\n  # about y\nz: 2\n",
             "map\n  ? plain \"x\"\n  : map foot=[\" about y\"]\n    ? plain \"y\"\n    : plain \"1\" pad=1\n"
             "  ? plain \"z\"\n  : plain \"2\" pad=1\n"},
            // The deepest collection the column reaches; blank lines after the
            // foot belong to the next entry.
            {"a:\n  b:\n    c: 1\n    # c-level\n  # b-level\n\nz: 2\n",
             "map\n  ? plain \"a\"\n  : map foot=[\" b-level\"]\n    ? plain \"b\"\n    : map foot=[\" c-level\"]\n"
             "      ? plain \"c\"\n      : plain \"1\" pad=1\n  ? plain \"z\" blank=1\n  : plain \"2\" pad=1\n"},
            // At the keys' column the comment heads the next entry, and so do
            // those after it; under a scalar it has no foot to go to.
            {"x:\n  y: 1\n# z\n  # also z\nz: 2\n",
             "map\n  ? plain \"x\"\n  : map\n    ? plain \"y\"\n    : plain \"1\" pad=1\n"
             "  ? plain \"z\" head=[\" z\", \" also z\"]\n  : plain \"2\" pad=1\n"},
            {"x: 1\n  # odd\nz: 2\n",
             "map\n  ? plain \"x\"\n  : plain \"1\" pad=1\n  ? plain \"z\" head=[\" odd\"]\n  : plain \"2\" pad=1\n"},
            // Between the items of a sequence, measured from the dash.
            {"- a: 1\n  # c\n- b\n",
             "seq\n  - map foot=[\" c\"]\n    ? plain \"a\"\n    : plain \"1\" pad=1\n  - plain \"b\" pad=1\n"},
            {"- - a\n  - b\n  # c\n- x\n",
             "seq\n  - seq compact foot=[\" c\"]\n    - plain \"a\" pad=1\n    - plain \"b\" pad=1\n"
             "  - plain \"x\" pad=1\n"},
            // A comment after the next item's dash is that item's.
            {"- a: 1\n- # c\n  b: 1\n",
             "seq\n  - map\n    ? plain \"a\"\n    : plain \"1\" pad=1\n  - map head=[\" c\"]\n    ? plain \"b\"\n"
             "    : plain \"1\" pad=1\n"},
            {"x:\n  y: 1\n?\n  # c\n  - k\n: v\n",
             "map\n  ? plain \"x\"\n  : map\n    ? plain \"y\"\n    : plain \"1\" pad=1\n"
             "  ? seq explicit-key head=[\" c\"]\n"
             "    - plain \"k\" pad=1\n  : plain \"v\"\n"},
            {"- a: 1\n-\n  # c\n  - y\n",
             "seq\n  - map\n    ? plain \"a\"\n    : plain \"1\" pad=1\n  - seq head=[\" c\"]\n"
             "    - plain \"y\" pad=1\n"},
            // An indentless sequence: right of the key's column it is the
            // sequence's, at it the next key's.
            {"x:\n- a\n  # c\nz: 1\n",
             "map\n  ? plain \"x\"\n  : seq foot=[\" c\"]\n    - plain \"a\" pad=1\n  ? plain \"z\"\n"
             "  : plain \"1\" pad=1\n"},
            {"x:\n- a\n# c\nz: 1\n",
             "map\n  ? plain \"x\"\n  : seq\n    - plain \"a\" pad=1\n  ? plain \"z\" head=[\" c\"]\n"
             "  : plain \"1\" pad=1\n"},
            // Before a later document's marker they stay in the document
            // above; after it they head the next root.
            {"a:\n  b: 1\n  # f\n---\nc: 1\n",
             "map\n  ? plain \"a\"\n  : map foot=[\" f\"]\n    ? plain \"b\"\n    : plain \"1\" pad=1\n"
             "map ---\n  ? plain \"c\"\n  : plain \"1\" pad=1\n"},
            {"a:\n  b: 1\n---\n  # f\nc: 1\n",
             "map\n  ? plain \"a\"\n  : map\n    ? plain \"b\"\n    : plain \"1\" pad=1\n"
             "map --- head=[\" f\"]\n  ? plain \"c\"\n  : plain \"1\" pad=1\n"},
            // A text without documents keeps no comments.
            {"# a\n# b\n", ""},
        },
        {.positions = false});
}

// A run of foot lines whose indentation grows after a line that went to an
// outer collection stays with that collection: a collection's foot is
// written after the feet inside it, so a deeper owner would turn the lines
// around. Between entries, at the end of the text and before a marker.
TEST(CommentAttachment, FootLinesKeepTheirOrder) {
    const std::string nested =
        "map\n  ? plain \"a\"\n  : map foot=[\" one\", \" two\", \" three\"]\n    ? plain \"b\"\n"
        "    : map\n      ? plain \"e\"\n      : plain \"1\" pad=1\n";
    run_table(
        {
            {"a:\n  b:\n    e: 1\n  # one\n    # two\n      # three\nz: 1\n",
             nested + "  ? plain \"z\"\n  : plain \"1\" pad=1\n"},
            {"a:\n  b:\n    e: 1\n  # one\n    # two\n      # three\n", nested},
            {"a:\n  b:\n    e: 1\n  # one\n    # two\n      # three\n---\nz: 1\n",
             nested + "map ---\n  ? plain \"z\"\n  : plain \"1\" pad=1\n"},
            // Deeper first, then outer: each its own.
            {"a:\n  b:\n    e: 1\n    # two\n  # one\n",
             "map\n  ? plain \"a\"\n  : map foot=[\" one\"]\n    ? plain \"b\"\n    : map foot=[\" two\"]\n"
             "      ? plain \"e\"\n      : plain \"1\" pad=1\n"},
            // At the end, a line at the root's column takes the rest along.
            {"- - x\n# one\n  # two\n", "seq foot=[\" one\", \" two\"]\n  - seq compact\n    - plain \"x\" pad=1\n"},
        },
        {.positions = false});
}

TEST(CommentAttachment, TextEndPosition) {
    auto roots = parse_roundtrip_documents("- \"a\\nbc\"\n- [x, yz]\n- *q\n");
    ASSERT_FALSE(roots.has_value());  // unknown alias
    roots = parse_roundtrip_documents("- \"a\\nbc\"\n- [x, yz]\n- &q v\n");
    ASSERT_TRUE(roots.has_value());
    const YamlNode& seq = (*roots)[0];
    auto end = [](const YamlNode& n) { return std::pair(text_end_position(n).line, text_end_position(n).column); };
    EXPECT_EQ(end(seq.items()[0]), std::pair(1u, 2u));  // the text's lines, not the source's
    EXPECT_EQ(end(seq.items()[1]), std::pair(1u, 8u));
    EXPECT_EQ(end(seq), std::pair(2u, 6u));
}

std::string nested_flow(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(Composer, NestingLimit) {
    auto ok = parse_roundtrip_documents(nested_flow(1000));
    ASSERT_TRUE(ok.has_value()) << ok.error().message;
    auto deep = parse_roundtrip_documents(nested_flow(1001));
    ASSERT_FALSE(deep.has_value());
    EXPECT_EQ(deep.error().message, "maximum nesting depth (1000) exceeded");
    EXPECT_EQ(deep.error().span.column, 1000u);
    // Block nesting: 1000 levels of "- ".
    std::string block;
    for (int i = 0; i < 1000; ++i) block += std::string(static_cast<std::size_t>(i) * 2, ' ') + "-\n";
    EXPECT_TRUE(parse_roundtrip_documents(block).has_value());
}

TEST(Composer, DeepAndWideTreesTearDownOnA64KiBStack) {
    auto deep = parse_roundtrip_documents(nested_flow(1000));
    ASSERT_TRUE(deep.has_value());
    std::string wide;
    for (int i = 0; i < 10000; ++i) wide += "k" + std::to_string(i) + ": [v]  # c\n";
    auto wide_roots = parse_roundtrip_documents(wide);
    ASSERT_TRUE(wide_roots.has_value());
    ASSERT_EQ((*wide_roots)[0].pairs().size(), 10000u);
    std::vector<YamlNode> trees = std::move(*deep);
    trees.push_back(std::move((*wide_roots)[0]));
    testing::run_on_small_stack(64 * 1024, [&] {
        for (YamlNode& tree : trees) drop_yaml_node_tree(std::move(tree));
        trees.clear();
    });
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every node's positions lie inside the text; returns the first offender.
std::string check_positions(const YamlNode& root, std::size_t size) {
    std::vector<const YamlNode*> work{&root};
    while (!work.empty()) {
        const YamlNode* node = work.back();
        work.pop_back();
        if (node->span.offset > size || node->end_offset > size) return dump_yaml_node(*node, {.offsets = true});
        if (node->is(NodeType::Sequence)) {
            for (const YamlNode& item : node->items()) work.push_back(&item);
        } else if (node->is(NodeType::Mapping)) {
            for (const NodePair& pair : node->pairs()) {
                work.push_back(&pair.key);
                work.push_back(&pair.value);
            }
        }
    }
    return {};
}

// Every benchmark file and every valid suite input composes into as many
// documents as the plain decoder reads, with every position inside the text.
TEST(Composer, Corpus) {
    const fs::path shared(OSTREL_SHARED_DIR);
    std::vector<fs::path> files;
    if (fs::exists(shared / "bench-data"))
        for (const auto& entry : fs::directory_iterator(shared / "bench-data"))
            if (entry.path().extension() == ".yaml" || entry.path().extension() == ".yml")
                files.push_back(entry.path());
    const fs::path suite = shared / "testdata" / "yaml-test-suite";
    if (fs::exists(suite))
        for (const auto& entry : fs::recursive_directory_iterator(suite))
            if (entry.path().filename() == "in.yaml" && !fs::exists(entry.path().parent_path() / "error"))
                files.push_back(entry.path());
    if (files.empty()) GTEST_SKIP() << "no corpus in " << shared;
    std::sort(files.begin(), files.end());

    for (const fs::path& file : files) {
        const std::string text = read_file(file);
        auto decoded = decode_stream(text, DecodeOptions{});
        auto roots = parse_roundtrip_documents(text);
        if (!decoded) continue;  // cases the plain decoder refuses are the conformance test's
        ASSERT_TRUE(roots.has_value()) << file << ": " << roots.error().message;
        EXPECT_EQ(roots->size(), decoded->documents.size()) << file;
        for (const YamlNode& root : *roots) {
            std::string bad = check_positions(root, text.size());
            EXPECT_TRUE(bad.empty()) << file << ": " << bad;
        }
    }
}

}  // namespace
}  // namespace ostrel
