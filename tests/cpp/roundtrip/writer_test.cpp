// The round-trip writer over small texts: the exact bytes of re-emission
// (every root marked modified, or a node edited), and for each case that the
// plain decoder reads the output as it reads what the trees hold.
#include <gtest/gtest.h>

#include <functional>

#include "nodes/comment_text.hpp"
#include "nodes/small_stack.hpp"
#include "roundtrip/roundtrip_writer.hpp"
#include "roundtrip/version_header.hpp"
#include "roundtrip/yaml11_scalars.hpp"
#include "roundtrip_support.hpp"

namespace ostrel::testing {
namespace {

using Edit = std::function<void(DocumentPayload&)>;

struct Case {
    std::string text;
    std::string expected;
    // The values the output must load to, when not those of `text`.
    std::string values = "";
};

YamlNode& first_root(DocumentPayload& p) { return p.documents.front(); }
YamlNode& value_of(YamlNode& mapping, std::size_t i) { return mapping.pairs()[i].value; }

std::string write(std::string_view text, const Edit& edit, NullStyle style = NullStyle::Empty) {
    DocumentPayload payload = load_payload(text, style);
    mark_roots(payload);
    if (edit) edit(payload);
    return render_documents(payload).str();
}

void run_table(const std::vector<Case>& cases, const Edit& edit = nullptr, NullStyle style = NullStyle::Empty) {
    for (const Case& c : cases) {
        const std::string written = write(c.text, edit, style);
        EXPECT_EQ(written, c.expected) << "text:\n" << c.text;
        const std::string expected_values = c.values.empty() ? plain_values(c.text) : c.values;
        EXPECT_EQ(plain_values(written), expected_values) << "text:\n" << c.text << "\nwritten:\n" << written;
    }
}

TEST(Writer, UneditedDocumentsAreTheirSource) {
    for (std::string_view text : {"a:   1 # c\n\n\nb:  [x,y]\n", "\xEF\xBB\xBF# only\n", "", "a: |  # h\n  x\n"}) {
        DocumentPayload payload = load_payload(text);
        EXPECT_EQ(render_documents(payload).str(), text);
        EXPECT_EQ(unedited_text(payload), std::optional<std::string_view>(text));
        // After an edit the trees are looked at: no node marked, no change.
        payload.edited = true;
        EXPECT_EQ(unedited_text(payload), std::optional<std::string_view>(text));
        EXPECT_EQ(render_documents(payload).str(), text);
        // Dropping `source` forces re-emission.
        payload.source = false;
        EXPECT_FALSE(unedited_text(payload));
    }
}

TEST(Writer, DocumentsAndMarkers) {
    run_table({
        // The second document has directives, the third no "---".
        {"a: 1\n...\n%YAML 1.2\n---\nb: 2\n...\nc: 3\n", "a: 1\n...\n%YAML 1.2\n---\nb: 2\n---\nc: 3\n"},
        {"--- a\n--- b\n", "---\na\n---\nb\n"},
        // The byte-order mark stays first.
        {"\xEF\xBB\xBF"
         "a: 1\n",
         "\xEF\xBB\xBF"
         "a: 1\n"},
        // Comment lines before "---" are the root's head: after the marker.
        {"# c\n---\na: 1\n", "---\n# c\na: 1\n"},
        // A document that is only "---" writes its marker and comments only.
        {"---\n# c\n---\na: 1\n", "---\n# c\n---\na: 1\n"},
        {"%YAML 1.2\n---\n", "%YAML 1.2\n---\n"},
        {"--- !!str\n", "---\n!!str\n"},
        // Root properties on a line of their own before a block collection.
        {"--- !!map &m\na: 1\n", "---\n!!map &m\na: 1\n"},
        {"a: 1\n# foot\n", "a: 1\n# foot\n"},
    });
}

TEST(Writer, CollectionsAndIndentation) {
    run_table({
        // Indentless under a key as in the source, else two spaces in.
        {"a:\n- x\nb:\n    - y\n", "a:\n- x\nb:\n  - y\n"},
        {"a:\n    b:\n    - x\n", "a:\n  b:\n    - x\n"},
        {"- - a\n  - b\n-\n  - c\n", "- - a\n  - b\n-\n  - c\n"},
        {"-   k: v\n    j: w\n", "- k: v\n  j: w\n"},
        {"? - a\n: b\n", "?\n  - a\n: b\n"},
        {"? a\n: b\n", "? a\n: b\n"},
        {"{a: [1, {b: c}], 'd': \"e\"}\n", "{a: [1, {b: c}], 'd': \"e\"}\n"},
        // A pair in a flow sequence is written as a flow mapping.
        {"[a: b, : c]\n", "[{a: b}, {null: c}]\n"},
        // Null keys are written "null".
        {"? \n: v\n", "null: v\n"},
        {"{: v}\n", "{null: v}\n"},
    });
}

TEST(Writer, CommentsAndSpacing) {
    run_table({
        // Comments keep their spacing and every character after the "#";
        // only trailing white space goes.
        {"a: 1   # c\nb: 2 #d\n", "a: 1   # c\nb: 2 #d\n"},
        {"#cloud-config\n#!/usr/bin/env x\na:\n  #- item\n  - 1 #\t2  \n  #key: value\n##\nb: 3 ##c\n#\n",
         "#cloud-config\n#!/usr/bin/env x\na:\n  #- item\n  - 1 #\t2\n  #key: value\n##\nb: 3 ##c\n#\n"},
        {"a:    1\n", "a:    1\n"},
        {"-   x\n", "-   x\n"},
        {"k:\n  # about v\n  v\n", "k:\n  # about v\n  v\n"},
        {"a: 1\n\n\n# h\nb: 2\n", "a: 1\n\n\n# h\nb: 2\n"},
        {"- a\n\n  # h\n- b\n  # foot\n", "- a\n\n# h\n- b\n# foot\n"},
        {"ports: [80, 443]  # web\n", "ports: [80, 443]  # web\n"},
        {"a: # on the key line\n  b: 1\n", "a:\n  # on the key line\n  b: 1\n"},
        // A comment on an explicit key's line goes with its empty value.
        {"? k # c\n? j\n", "? k\n: # c\n? j\n:\n"},
        // An empty value read from text keeps nothing before its comment.
        {"x: 1\na:   # about a\nb: !t # t\nc:\n- # item\n", "x: 1\na:   # about a\nb: !t # t\nc:\n- # item\n"},
        // Foot lines keep their collection and column, before the next entry
        // as at the end; an indentless sequence with some is indented, so
        // that they read back as its own.
        {"x:\n  y: 1\n  # about y\nz:\n  - a: 1\n    # about a\n  - b\n",
         "x:\n  y: 1\n  # about y\nz:\n  - a: 1\n    # about a\n  - b\n"},
        {"x:\n- a\n  # about a\nz: 1\n", "x:\n  - a\n  # about a\nz: 1\n"},
        {"x:\n- a\n# end\n", "x:\n- a\n# end\n"},
    });
    // inline_spaces 0 writes one space.
    DocumentPayload payload = load_payload("a: 1 # c\n");
    YamlNode& value = value_of(first_root(payload), 0);
    value.comments.inline_spaces = 0;
    value.comments.inline_comment = comment_as_stored("set");
    value.comments.modified = true;
    payload.edited = true;
    EXPECT_EQ(render_documents(payload).str(), "a: 1 # set\n");
}

TEST(Writer, Scalars) {
    run_table({
        {"a: 'it''s'\nb: \"t\\tab\"\nc: plain text\n", "a: 'it''s'\nb: \"t\\tab\"\nc: plain text\n"},
        // Block scalars from their source, header comments included.
        {"a: |  # header\n  x\nb: >-\n  y\n  z\n", "a: |  # header\n  x\nb: >-\n  y\n  z\n"},
        {"- |+\n  keep\n\n- x\n", "- |+\n  keep\n\n- x\n"},
        // A plain scalar with ", " stays plain outside flow, is quoted inside.
        {"a: x, y\n", "a: x, y\n"},
    });
    run_table({{"a: q\nb: [q]\n", "a: x, y\nb: [\"x, y\"]\n", plain_values("a: x, y\nb: [\"x, y\"]\n")}},
              [](DocumentPayload& p) {
                  value_of(first_root(p), 0).scalar().text = Text::own("x, y");
                  value_of(first_root(p), 1).items()[0].scalar().text = Text::own("x, y");
              });
}

TEST(Writer, SyntheticNullsInEachStyle) {
    const std::string text = "a: 1\nb: [1]\nc:\n- 1\n";
    const Edit to_none = [](DocumentPayload& p) {
        YamlNode& root = first_root(p);
        for (YamlNode* node : {&value_of(root, 0), &value_of(root, 1).items()[0], &value_of(root, 2).items()[0]}) {
            YamlNode none;
            none.synthetic = true;
            *node = std::move(none);
        }
    };
    const std::string values = plain_values("a:\nb: [null]\nc:\n-\n");
    run_table({{text, "a:\nb: [null]\nc:\n-\n", values}}, to_none, NullStyle::Empty);
    run_table({{text, "a: null\nb: [null]\nc:\n- null\n", values}}, to_none, NullStyle::Keyword);
    run_table({{text, "a: ~\nb: [~]\nc:\n- ~\n", values}}, to_none, NullStyle::Tilde);
    // Nulls read from text: nothing after the colon, "null" in brackets.
    run_table({{"a:\nb: {c: , d}\n", "a:\nb: {c: null, d: null}\n"}}, nullptr, NullStyle::Keyword);
}

// ---- Each decision on faults of the written form. ----

TEST(WriterDecisions, PropertiesOfBlockCollectionItemsStayOnTheDashLine) {
    run_table({
        {"- &a\n  k: v\n- *a\n", "- &a\n  k: v\n- *a\n"},
        {"- !t &s\n  - x\n- *s\n", "- !t &s\n  - x\n- *s\n"},
        {"- !!map\n  k: v\n", "- !!map\n  k: v\n"},
    });
}

TEST(WriterDecisions, AliasKeysKeepASpaceBeforeTheColon) {
    run_table({
        {"a: &x k\n*x : v\n", "a: &x k\n*x : v\n"},
        {"- &x k\n- {*x : v}\n", "- &x k\n- {*x : v}\n"},
    });
}

TEST(WriterDecisions, NullsReadFromTextWriteTheirPropertiesAlone) {
    run_table({
        {"k: !!str\nj: &a\nl: 1\n", "k: !!str\nj: &a\nl: 1\n"},
        {"[!!str , &b ]\n", "[!!str , &b ]\n"},
        {"!!str : v\n", "!!str : v\n"},
        {"- !t\n- x\n", "- !t\n- x\n"},
    });
}

TEST(WriterDecisions, ScalarsTheirStyleCannotCarryAreDoubleQuoted) {
    run_table({
        // A blank line in a multi-line plain or single-quoted scalar.
        {"a: x\n\n  y\n", "a: \"x\\ny\"\n"},
        {"a: 'x\n\n  y'\n", "a: \"x\\ny\"\n"},
    });
    const Edit control = [](DocumentPayload& p) {
        YamlNode& value = value_of(first_root(p), 0);
        value.scalar().text = Text::own(
            "a\x01"
            "b");
        value.comments.modified = true;
    };
    run_table({{"a: 'q'\n", "a: \"a\\x01b\"\n", plain_values("a: \"a\\x01b\"\n")}}, control);
}

TEST(WriterDecisions, ModifiedBlockScalarsReadBackTheirText) {
    struct BlockCase {
        std::string text;  // set on the literal or folded value of "a"
        bool folded;
        std::string expected;
    };
    const std::vector<BlockCase> cases = {
        {"a\nb\n", true, "a: >\n  a\n\n  b\n"},
        {"a\n\nb", true, "a: >-\n  a\n\n\n  b\n"},
        {"a\n  b\nc\n", true, "a: >\n  a\n    b\n  c\n"},
        {"a\nb\n", false, "a: |\n  a\n  b\n"},
        {" lead\n", false, "a: |2\n   lead\n"},
        {"  \nx\n", false, "a: |2\n    \n  x\n"},
        {"x\n\n\n", false, "a: |+\n  x\n\n\n"},
        // Without content the indentation is pinned: the next line is none.
        {"", false, "a: |2-\n"},
        {"\n", false, "a: |2+\n\n"},
        {"line\r\nbreak", false, "a: \"line\\r\\nbreak\"\n"},
    };
    for (const BlockCase& c : cases) {
        const std::string written = write("a: |\n  old\n", [&](DocumentPayload& p) {
            YamlNode& value = value_of(first_root(p), 0);
            value.scalar().text = Text::own(c.text);
            value.scalar().style = c.folded ? ScalarStyle::Folded : ScalarStyle::Literal;
            value.comments.modified = true;
        });
        EXPECT_EQ(written, c.expected) << c.text;
        DocumentPayload back = load_payload(written);
        ASSERT_FALSE(back.documents.empty());
        EXPECT_EQ(value_of(first_root(back), 0).scalar().text.view(), c.text) << written;
    }
    // A comment set on an unchanged block scalar goes to its header.
    EXPECT_EQ(write("a: |\n  x\n",
                    [](DocumentPayload& p) {
                        YamlNode& value = value_of(first_root(p), 0);
                        value.comments.inline_comment = comment_as_stored("note");
                        value.comments.modified = true;
                    }),
              "a: | # note\n  x\n");
    // One read from the text goes there as it was written.
    EXPECT_EQ(write("a: x  #!note\n",
                    [](DocumentPayload& p) {
                        YamlNode& value = value_of(first_root(p), 0);
                        value.scalar().text = Text::own("l\n");
                        value.scalar().style = ScalarStyle::Literal;
                        value.comments.modified = true;
                    }),
              "a: |  #!note\n  l\n");
    // Block scalars inside brackets (only edits put them there) are quoted.
    EXPECT_EQ(write("a: [x]\n",
                    [](DocumentPayload& p) {
                        YamlNode& item = value_of(first_root(p), 0).items()[0];
                        item.scalar().text = Text::own("l\n");
                        item.scalar().style = ScalarStyle::Literal;
                    }),
              "a: [\"l\\n\"]\n");
}

TEST(WriterDecisions, RawSourceOnlyWhereItReadsBackTheSame) {
    run_table({
        // Its indentation digit would count from another column.
        {"a:\n    b: |1\n      x\n", "a:\n  b: |2\n     x\n"},
        // Its lines would not stay right of the key.
        {"a:\n b:\n  c: |\n   x\n", "a:\n  b:\n    c: |\n      x\n"},
        // Without a final line break, more content would join it.
        {"a: |\n  x", "a: |\n  x\n"},
        {"a: |\n  x\n   ", "a: |\n  x\n   \n"},
        {"- >\n x\n- y\n", "- >\n x\n- y\n"},
    });
}

TEST(WriterDecisions, DirectiveNodesAreWrittenAsTheirDirective) {
    const Edit sources = [](DocumentPayload& p) {
        YamlNode& root = first_root(p);
        value_of(root, 0).source = IncludeSource{"!include", "part.yaml", 1};
        value_of(root, 1).pairs()[0].value.source = IncludeSource{"!secret", "pw", std::nullopt};
        value_of(root, 2).items()[0].source = IncludeSource{"!env_var", "x, y", std::nullopt};
        value_of(root, 3).source = IncludeSource{"!env_var", "1", std::nullopt};
    };
    run_table({{"a: {x: 1}\nb: {pw: hunter2}\nc: [v]\nd: v\n",
                "a: !include part.yaml\nb: {pw: !secret pw}\nc: [!env_var \"x, y\"]\nd: !env_var \"1\"\n",
                plain_values("a: !include part.yaml\nb: {pw: !secret pw}\nc: [!env_var \"x, y\"]\n"
                             "d: !env_var \"1\"\n")}},
              sources);
    // The file an included node stands for: its content as a document.
    DocumentPayload payload = load_payload("k: {x: 1, y: [a]}\n");
    YamlNode& included = value_of(first_root(payload), 0);
    included.source = IncludeSource{"!include", "part.yaml", 1};
    EXPECT_EQ(render_subtree_document(included).str(), "{x: 1, y: [a]}\n");
}

// A directive's result is written as the directive with what was written
// with it: its anchor, its comments and layout, and on a document root what
// stood before the document. The result's own anchor, tag, comments and
// document start are its content's (an included file's): never beside the
// directive, in block or flow layout.
TEST(WriterDecisions, DirectivesKeepWhatWasWrittenWithThem) {
    const auto source = [](const char* tag, const char* target, DirectiveMarks marks) {
        return IncludeSource{.tag = tag, .target = target, .target_file_id = std::nullopt, .marks = std::move(marks)};
    };
    const Edit in_collections = [&](DocumentPayload& p) {
        YamlNode& root = first_root(p);
        value_of(root, 0).source = source("!include", "part.yaml",
                                          {.anchor = "y", .comments = {.inline_comment = " note", .inline_spaces = 2}});
        value_of(root, 1).items()[0].source = source("!secret", "pw", {.anchor = "z"});
        value_of(root, 2).items()[1].source =
            source("!env_var", "X", {.comments = {.blank_before = 1, .head = {" above"}, .inline_comment = "n"}});
        value_of(root, 3).source = source("!include_dir_list", "d", {.comments = {.head = {"between"}}});
    };
    run_table({{"a: &c {x: 1}  # content\nb: [&d !!str v, w]\nc:\n- 1\n- &e v  # content\nd: !t &f x  # content\n",
                "a: &y !include part.yaml  # note\nb: [&z !secret pw, w]\nc:\n- 1\n\n# above\n- !env_var X #n\n"
                "d:\n  #between\n  !include_dir_list d\n",
                plain_values("a: &y !include part.yaml\nb: [&z !secret pw, w]\nc: [1, !env_var X]\n"
                             "d: !include_dir_list d\n")}},
              in_collections);
    const Edit at_root = [&](DocumentPayload& p) {
        first_root(p).source = source("!secret", "pw",
                                      {.anchor = "r",
                                       .comments = {.head = {" top"}, .inline_comment = " n", .foot = {" end"}},
                                       .directives = {"YAML 1.2"}});
    };
    run_table({{"\xEF\xBB\xBF%TAG !e! tag:e:\n# content\n--- &c !e!x v  # content\n# content\n",
                "%YAML 1.2\n---\n# top\n&r !secret pw # n\n# end\n", plain_values("%YAML 1.2\n--- &r !secret pw\n")}},
              at_root);
}

TEST(WriterDecisions, VersionHeader) {
    struct HeaderCase {
        std::string text;
        std::string expected;
    };
    const std::vector<HeaderCase> cases = {
        {"a: 1\n", "%YAML 1.2\n---\na: 1\n"},
        {"%YAML 1.1\n---\na: 1\n", "%YAML 1.2\n---\na: 1\n"},
        {"%YAML 1.1\n%TAG !e! tag:e:\n--- a\n", "%YAML 1.2\n%TAG !e! tag:e:\n--- a\n"},
        // Comment and blank lines do not hide the "---" after them.
        {"# hdr\n\n---\na: 1", "%YAML 1.2\n# hdr\n\n---\na: 1"},
        {"\xEF\xBB\xBF%YAML 1.1\r\n--- a", "\xEF\xBB\xBF%YAML 1.2\n--- a"},
        {"---a: 1\n", "%YAML 1.2\n---\n---a: 1\n"},
        {"%YAML 1.1", "%YAML 1.2\n---\n"},
    };
    for (const HeaderCase& c : cases) {
        ByteBuffer buffer;
        buffer.append(c.text);
        fix_version_header(buffer);
        EXPECT_EQ(buffer.str(), c.expected) << c.text;
    }
}

std::string upgrade(std::string_view text, ResolverMode mode, bool prefer_double = true) {
    DocumentPayload payload = load_payload(text);
    for (YamlNode& root : payload.documents) payload.edited |= upgrade_yaml11_scalars(root, mode, prefer_double);
    payload.upgraded = true;
    payload.resolver_mode = ResolverMode::Yaml12Core;
    return render_documents(payload).str();
}

TEST(WriterDecisions, UpgradedTexts) {
    EXPECT_EQ(upgrade("a: yes\nb: 'on'\nc: 010\nd: 1:30\ne: 0b11\n", ResolverMode::Yaml11),
              "%YAML 1.2\n---\na: true\nb: 'on'\nc: 8\nd: 90\ne: 3\n");
    EXPECT_EQ(upgrade("%YAML 1.1\n---\na: ~\nb: on\n", ResolverMode::Yaml11), "%YAML 1.2\n---\na: ~\nb: true\n");
    // Nothing to rewrite: the text itself gains the header.
    EXPECT_EQ(upgrade("# hdr\n---\na: x\n", ResolverMode::Yaml11), "%YAML 1.2\n# hdr\n---\na: x\n");
    // Big integers lose their separators, which YAML 1.2 would read as text.
    EXPECT_EQ(upgrade("a: 1_000_000_000_000_000_000_000\n", ResolverMode::Yaml11),
              "%YAML 1.2\n---\na: 1000000000000000000000\n");
    // What YAML 1.1 reads as a string but YAML 1.2 would not, is quoted.
    EXPECT_EQ(upgrade("a: 0o17\nb: .nan\n", ResolverMode::Yaml11), "%YAML 1.2\n---\na: \"0o17\"\nb: .nan\n");
    EXPECT_EQ(upgrade("a: 0o17\n", ResolverMode::Yaml11, false), "%YAML 1.2\n---\na: '0o17'\n");
    EXPECT_EQ(upgrade("a: 1e5\nb: 1.0e+5\n", ResolverMode::PyYamlCompat), "%YAML 1.2\n---\na: \"1e5\"\nb: 1.0e+5\n");
    // A stream without documents stays without.
    EXPECT_EQ(upgrade("# only a comment\n", ResolverMode::Yaml11), "# only a comment\n");
    // The upgraded text means under YAML 1.2 what the text meant under 1.1.
    for (std::string_view text : {"a: yes\nb: 0o17\nc: 1_000\n? off\n: 1:30:00.5\n", "- 0b1_0\n- 017\n- ON\n"}) {
        EXPECT_EQ(plain_values(upgrade(text, ResolverMode::Yaml11)), plain_values(text, ResolverMode::Yaml11)) << text;
    }
}

// Texts whose trees the writer must lay out with care so that the output
// reads back the same and writing it again changes nothing.
TEST(Writer, AwkwardTextsReachAFixedPoint) {
    const std::vector<Case> cases = {
        // A plain scalar that would read as an indicator or a marker.
        {"  %x\n", "\"%x\"\n"},
        {"  --- x\n", "\"--- x\"\n"},
        // A quoted key's value gets one space, as after any quoted key.
        {"?:  k\n", "\"?\": k\n"},
        // Blank lines before a first entry have no place.
        {"?\n\n []: x\n", "?\n  []: x\n:\n"},
        // Blank lines after a clipped block scalar stay after it.
        {"- |1\n  x\n\n- y\n", "- |4\n     x\n\n- y\n"},
        // A block scalar without content pins its indentation.
        {"|2\n# c\n", "|2-\n# c\n"},
    };
    run_table(cases);
    for (const Case& c : cases) EXPECT_EQ(reemit(c.expected), c.expected) << c.text;
    // A plain ":", which no text reads but an edit may set, is quoted.
    const Case colon{"[k]: x\n", "[k]: \":\"\n", plain_values("[k]: \":\"\n")};
    run_table({colon}, [](DocumentPayload& p) { value_of(first_root(p), 0).scalar().text = Text::own(":"); });
    EXPECT_EQ(reemit(colon.expected), colon.expected);
    // Comment lines above the first key of a mapping item go above its dash.
    EXPECT_EQ(write("- k: v\n- j: w\n",
                    [](DocumentPayload& p) {
                        first_root(p).items()[1].pairs()[0].key.comments.head = {comment_as_stored("about j")};
                    }),
              "- k: v\n# about j\n- j: w\n");
}

TEST(Writer, DeepTreesOnASmallStack) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "[";
    for (int i = 0; i < 1000; ++i) text += "]";
    std::string block;
    for (int i = 0; i < 998; ++i) block += std::string(static_cast<std::size_t>(i) * 2, ' ') + "k:\n";
    block += std::string(998 * 2, ' ') + "k: v\n";
    // Composed here, written on a 128 KiB stack.
    for (const std::string& t : {text + "\n", block}) {
        DocumentPayload payload = load_payload(t);
        mark_roots(payload);
        std::string written;
        run_on_small_stack(128 * 1024, [&] { written = render_documents(payload).str(); });
        EXPECT_EQ(written, t);
    }
}

}  // namespace
}  // namespace ostrel::testing
