// The tree side of edits: what a replacing node keeps, which aliases a
// change leaves without their anchor, making aliases and deleting pairs
// (refused edits leave the trees as they were), and the checks on anchor
// names and comment texts.
#include "roundtrip/node_edits.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "nodes/alias_bindings.hpp"
#include "nodes/key_index.hpp"
#include "nodes/node_path.hpp"
#include "roundtrip/alias_ledger.hpp"
#include "roundtrip/roundtrip_writer.hpp"
#include "roundtrip_support.hpp"
#include "support/node_dump.hpp"

namespace ostrel {
namespace {

using testing::load_payload;
using testing::plain_values;
using Reason = EditRefusal::Reason;

YamlNode& at(DocumentPayload& payload, const char* key) {
    YamlNode* node = walk_path(payload.documents.front(), NodePath{KeySegment{key, 0}});
    EXPECT_NE(node, nullptr);
    return *node;
}

YamlNode plain(std::string_view text) {
    return YamlNode(NodeKind(std::in_place_type<ScalarContent>, ScalarContent{Text::own(text), ScalarStyle::Plain}));
}

std::string written(const DocumentPayload& payload) {
    const ByteBuffer out = render_documents(payload);
    return std::string(out.data(), out.size());
}

TEST(ReplaceKeepingProperties, KeepsCommentsAnchorTagAndGivesTheOldNodeBackWhole) {
    DocumentPayload payload = load_payload("# above\na: &x !t 1  # note\n");
    payload.edited = true;
    YamlNode& a = at(payload, "a");
    YamlNode old = replace_keeping_properties(a, plain("2"), false);
    EXPECT_EQ(written(payload), "# above\na: !t &x 2  # note\n");
    EXPECT_TRUE(a.comments.modified);
    // Putting the old node back restores the loaded bytes.
    a = std::move(old);
    EXPECT_EQ(written(payload), "# above\na: &x !t 1  # note\n");
}

TEST(ReplaceKeepingProperties, ARootKeepsWhatStandsBeforeItsDocument) {
    DocumentPayload payload = load_payload("%YAML 1.2\n--- !m\na: 1\n");
    payload.edited = true;
    YamlNode& root = payload.documents.front();
    replace_keeping_properties(root, plain("v"), true);
    EXPECT_EQ(written(payload), "%YAML 1.2\n---\n!m v\n");
}

TEST(ReplaceKeepingProperties, ABlockScalarsHeaderCommentGoesToTheNewValue) {
    struct Case {
        const char* text;
        ScalarStyle fresh_style;
        const char* fresh_text;
        const char* expected;
    };
    const Case cases[] = {
        // The bytes after "#" as read, and the blanks before it.
        {"a: |  #keep \n  old\n", ScalarStyle::Plain, "new", "a: new  #keep\n"},
        {"a: >-2\t#!x  y\n   old\nb: 1\n", ScalarStyle::Plain, "new", "a: new #!x  y\nb: 1\n"},
        {"- |+ #\n  old\n\n", ScalarStyle::DoubleQuoted, "a\nb", "- \"a\\nb\" #\n"},
        // A new block scalar takes it on its own header line.
        {"a: |  #keep\n  old\n", ScalarStyle::Literal, "x\ny\n", "a: |  #keep\n  x\n  y\n"},
        {"a: >  #keep\r\n  old\r\n", ScalarStyle::Folded, "x\n", "a: >  #keep\n  x\n"},
        // No header comment, none made up.
        {"a: |\n  old # no comment\n", ScalarStyle::Plain, "new", "a: new\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DocumentPayload payload = load_payload(c.text);
        payload.edited = true;
        YamlNode& root = payload.documents.front();
        YamlNode& target = root.is(NodeType::Sequence) ? root.items()[0] : at(payload, "a");
        replace_keeping_properties(
            target,
            YamlNode(NodeKind(std::in_place_type<ScalarContent>, ScalarContent{Text::own(c.fresh_text), c.fresh_style})),
            false);
        EXPECT_EQ(written(payload), c.expected);
    }
    // A comment cleared or set through the node is the node's own: the
    // header's is not taken again.
    DocumentPayload payload = load_payload("a: |  #keep\n  old\n");
    payload.edited = true;
    YamlNode& a = at(payload, "a");
    a.comments.modified = true;
    replace_keeping_properties(a, plain("new"), false);
    EXPECT_EQ(written(payload), "a: new\n");
}

NodePath key_path(std::initializer_list<const char*> keys) {
    NodePath path;
    for (const char* key : keys) path.push_back(KeySegment{key, 0});
    return path;
}

TEST(AliasLosingDefinition, NamesAnAliasThatStaysBoundToWhatGoes) {
    using Scope = Removal::Scope;
    struct Case {
        const char* text;
        NodePath removed;
        Scope scope;
        const char* losing;  // nullptr: every binding kept
    };
    const Case cases[] = {
        {"a: &x 1\nb: *x\n", key_path({"a"}), Scope::Subtree, "x"},
        {"a: &x 1\nb: *x\n", key_path({"b"}), Scope::Subtree, nullptr},
        {"a: 1\nb: 2\n", key_path({"a"}), Scope::Subtree, nullptr},
        // A definition after the alias binds nothing.
        {"a: &x 1\nb: *x\nc: &x 2\n", key_path({"a"}), Scope::Subtree, "x"},
        // A name defined twice: the alias is bound to the later definition,
        // and only that one is its own.
        {"a: &x 1\nb: &x 2\nc: *x\n", key_path({"a"}), Scope::Subtree, nullptr},
        {"a: &x 1\nb: &x 2\nc: *x\n", key_path({"b"}), Scope::Subtree, "x"},
        {"x: &a 1\ny: *a\nz: &a 2\nw: *a\n", key_path({"z"}), Scope::Subtree, "a"},
        {"x: &a 1\ny: *a\nz: &a 2\nw: *a\n", key_path({"z"}), Scope::Anchor, "a"},
        {"x: &a 1\ny: *a\nz: &a 2\nw: *a\n", key_path({"x"}), Scope::Anchor, "a"},
        {"x: &a 1\ny: *a\nz: &a 2\nw: *a\n", key_path({"w"}), Scope::Subtree, nullptr},
        // A replaced value keeps its own anchor in its place; what was below
        // it goes.
        {"x: &a 1\ny: *a\nz: &a 2\nw: *a\n", key_path({"z"}), Scope::Content, nullptr},
        {"a: &x 1\nm: {k: &x 2}\nw: *x\n", key_path({"m"}), Scope::Content, "x"},
        {"a: &x {in: &x 1}\nb: *x\n", key_path({"a"}), Scope::Content, nullptr},
        {"a: {in: &x 1}\nb: [*x]\n", key_path({"a"}), Scope::Subtree, "x"},
        // Anchors on keys, and in sequences.
        {"&k a: 1\nb: *k\n", NodePath{KeyNodeSegment{"a", 0}}, Scope::Subtree, "k"},
        {"s: [&x 1, &x 2]\nw: *x\n", NodePath{KeySegment{"s", 0}, IndexSegment{1}}, Scope::Subtree, "x"},
        {"s: [&x 1, &x 2]\nw: *x\n", NodePath{KeySegment{"s", 0}, IndexSegment{0}}, Scope::Subtree, nullptr},
        // Aliases that go with the removed nodes lose nothing.
        {"a: [&x 1, *x]\nb: 2\n", key_path({"a"}), Scope::Subtree, nullptr},
        {"a: &x 1\nb: {c: &y 2, d: *y}\n", key_path({"b"}), Scope::Content, nullptr},
        // Two names lose their definitions: the first alias in the document
        // names the refusal.
        {"m: {a: &y 1, b: &x 2}\nc: *x\nd: *y\n", key_path({"m"}), Scope::Subtree, "x"},
        {"m: {a: &x 1, b: &y 2}\nc: [*y, *x]\n", key_path({"m"}), Scope::Subtree, "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DocumentPayload payload = load_payload(c.text);
        YamlNode& root = payload.documents.front();
        const YamlNode* removed = walk_path(root, c.removed);
        ASSERT_NE(removed, nullptr);
        const Removal removal{removed, c.scope};
        const auto losing = alias_losing_definition(root, std::span(&removal, 1));
        EXPECT_EQ(losing.value_or("-"), c.losing ? c.losing : "-");
        // The ledger answers alike, the first time (reading the document)
        // and after.
        AliasLedger ledger;
        for (int time = 0; time < 2; ++time) {
            EXPECT_EQ(ledger.alias_losing_definition(root, std::span(&removal, 1)).value_or("-"),
                      c.losing ? c.losing : "-");
        }
    }
}

// Every field of every node, marks included, to tell a tree from one an
// edit left behind.
std::string dumped(const DocumentPayload& payload) {
    return dump_yaml_documents(payload.documents, NodeDumpOptions{.offsets = true});
}

// A mapping of `count` pairs "k0: 0" ... (enough for a key index), with
// `first` as the text of the first pair instead.
std::string many_keys(int count, const std::string& first) {
    std::string text = first;
    for (int i = 1; i < count; ++i) text += "k" + std::to_string(i) + ": " + std::to_string(i) + "\n";
    return text;
}

TEST(MakeAliasAt, MakesAnAliasAfterItsAnchorThatLoadsBack) {
    struct Case {
        const char* text;
        NodePath path;
        const char* name;
        const char* written;
    };
    const Case cases[] = {
        {"a: &x 1\nb: 2\n", key_path({"b"}), "x", "a: &x 1\nb: *x\n"},
        // The node's own anchor and tag go ("!!str *x" does not load), its
        // comments stay.
        {"a: &x 1\nb: &y !!str 2  # two\n", key_path({"b"}), "x", "a: &x 1\nb: *x  # two\n"},
        // Deeper than the anchor, and inside a sibling of it.
        {"a: {c: &x 1}\nb: [2, 3]\n", NodePath{KeySegment{"b", 0}, IndexSegment{1}}, "x",
         "a: {c: &x 1}\nb: [2, *x]\n"},
        {"- &x [1]\n- 2\n", NodePath{IndexSegment{1}}, "x", "- &x [1]\n- *x\n"},
        // A key after the anchor.
        {"a: &x 1\nb: 2\n", NodePath{KeyNodeSegment{"b", 0}}, "x", "a: &x 1\n*x : 2\n"},
        // Its anchor goes, which no alias used.
        {"a: &x 1\nb: &y 2\n", key_path({"b"}), "x", "a: &x 1\nb: *x\n"},
        // It held a definition that no alias is bound to.
        {"a: &x 1\nb: &x 2\nc: *x\nd: &x 3\n", key_path({"d"}), "x", "a: &x 1\nb: &x 2\nc: *x\nd: *x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DocumentPayload payload = load_payload(c.text);
        payload.edited = true;
        // Changed in place (a key turned alias is no longer on a path).
        const YamlNode* alias = walk_path(payload.documents.front(), c.path);
        ASSERT_NE(alias, nullptr);
        ASSERT_TRUE(make_alias_at(payload.documents.front(), c.path, c.name));
        EXPECT_TRUE(alias->is(NodeType::Alias));
        EXPECT_TRUE(alias->comments.modified);
        const std::string text = written(payload);
        EXPECT_EQ(text, c.written);
        EXPECT_EQ(plain_values(text).find("ERROR"), std::string::npos) << plain_values(text);
    }
}

TEST(MakeAliasAt, RefusesAndLeavesTheTreeAsItWas) {
    struct Case {
        const char* text;
        NodePath path;
        const char* name;
        Reason reason;
        const char* refused_name;
    };
    const Case cases[] = {
        {"a: &x 1\nb: 2\n", key_path({"b"}), "zz", Reason::NoAnchor, "zz"},
        // The anchored node itself, and a node inside it.
        {"a: &x 1\nb: 2\n", key_path({"a"}), "x", Reason::AliasCycle, "x"},
        {"a: &x [1]\n", NodePath{KeySegment{"a", 0}, IndexSegment{0}}, "x", Reason::AliasCycle, "x"},
        {"&x {a: {b: 1}}\n", key_path({"a", "b"}), "x", Reason::AliasCycle, "x"},
        // Before its anchor: an earlier entry, a container of it, the value
        // of its own key, an entry of a key that comes before it.
        {"a: 1\nb: &y 2\n", key_path({"a"}), "y", Reason::AliasBeforeAnchor, "y"},
        {"a: {b: &y 1}\n", key_path({"a"}), "y", Reason::AliasBeforeAnchor, "y"},
        {"? &x k\n: v\n", key_path({"k"}), "x", Reason::AliasBeforeAnchor, "x"},
        {"k: 1\nm: 2\nk: &x 3\n", key_path({"m"}), "x", Reason::AliasBeforeAnchor, "x"},
        {"- [1, 2]\n- &x 3\n", NodePath{IndexSegment{0}, IndexSegment{1}}, "x", Reason::AliasBeforeAnchor, "x"},
        // A node that holds an anchor a later alias still uses.
        {"a: &x 1\nb: {c: &y 2}\nd: *y\n", key_path({"b"}), "x", Reason::AliasReplacesAnchor, "y"},
        {"a: &x 1\nb: &w 2\nc: [*w, *x]\n", key_path({"b"}), "x", Reason::AliasReplacesAnchor, "w"},
        // A later alias is bound to it, though an earlier definition of the
        // name would take that alias in.
        {"a: &x 1\nb: &x 2\nc: *x\n", key_path({"b"}), "x", Reason::AliasReplacesAnchor, "x"},
        {"x: &a 1\ny: *a\nz: &a 2\nw: *a\n", key_path({"z"}), "a", Reason::AliasReplacesAnchor, "a"},
        // A path that leads nowhere.
        {"a: &x 1\nb: 2\n", key_path({"c"}), "x", Reason::StaleNode, "x"},
        {"a: &x 1\nb: 2\n", NodePath{KeySegment{"b", 0}, IndexSegment{0}}, "x", Reason::StaleNode, "x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DocumentPayload payload = load_payload(c.text);
        const std::string before = dumped(payload);
        auto made = make_alias_at(payload.documents.front(), c.path, c.name);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().reason, c.reason);
        EXPECT_EQ(made.error().name, c.refused_name);
        EXPECT_EQ(dumped(payload), before);
        payload.edited = true;
        EXPECT_EQ(written(payload), c.text);
    }
}

TEST(MakeAliasAt, AKeyTurnedAliasLeavesItsMappingsKeyIndex) {
    DocumentPayload payload = load_payload(many_keys(20, "k0: &x 0\n"));
    YamlNode& root = payload.documents.front();
    ASSERT_EQ(find_key_pair(root, "k5", 0), 5u);  // builds the index
    ASSERT_NE(existing_key_index(root), nullptr);
    ASSERT_TRUE(make_alias_at(root, NodePath{KeyNodeSegment{"k5", 0}}, "x"));
    EXPECT_FALSE(find_key_pair(root, "k5", 0));
    EXPECT_EQ(find_key_pair(root, "k6", 0), 6u);
}

TEST(SetAnchor, SetsRenamesAndClearsWhenEveryAliasKeepsItsDefinition) {
    struct Case {
        const char* text;
        const char* key;
        std::optional<std::string> name;
        const char* written;
    };
    const Case cases[] = {
        {"a: 1\nb: 2\n", "a", "x", "a: &x 1\nb: 2\n"},
        {"a: &x 1\nb: 2\n", "a", "y", "a: &y 1\nb: 2\n"},
        {"a: &x 1\nb: 2\n", "a", std::nullopt, "a: 1\nb: 2\n"},
        // The name it has.
        {"x: &a 1\ny: *a\nz: &a 2\nw: *a\n", "z", "a", "x: &a 1\ny: *a\nz: &a 2\nw: *a\n"},
        // A definition no alias is bound to.
        {"x: &a 1\nz: &a 2\nw: *a\n", "x", "b", "x: &b 1\nz: &a 2\nw: *a\n"},
        // A new definition before the one an alias is bound to, or after
        // the alias, takes no alias.
        {"q: 5\nx: &a 1\nw: *a\n", "q", "a", "q: &a 5\nx: &a 1\nw: *a\n"},
        {"x: &a 1\nw: *a\nq: 5\n", "q", "a", "x: &a 1\nw: *a\nq: &a 5\n"},
    };
    // With the document's alias ledger and without.
    for (const bool kept : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            DocumentPayload payload = load_payload(c.text);
            payload.edited = true;
            YamlNode& root = payload.documents.front();
            YamlNode& node = at(payload, c.key);
            AliasLedger ledger;
            ASSERT_TRUE(set_anchor(root, node, c.name, kept ? &ledger : nullptr));
            EXPECT_EQ(node.anchor, c.name);
            EXPECT_TRUE(node.comments.modified);
            const std::string text = written(payload);
            EXPECT_EQ(text, c.written);
            EXPECT_EQ(plain_values(text), plain_values(c.text));
        }
    }
}

TEST(SetAnchor, RefusesWhenAnAliasWouldStandForAnotherDefinition) {
    struct Case {
        const char* text;
        const char* key;
        std::optional<std::string> name;
        Reason reason;
        const char* refused_name;
    };
    const Case cases[] = {
        {"a: &x 1\nb: *x\n", "a", "y", Reason::AnchorRenamed, "x"},
        {"a: &x 1\nb: *x\n", "a", std::nullopt, Reason::AnchorRemoved, "x"},
        // The later of two definitions: its aliases would fall back to the
        // earlier one.
        {"x: &a 1\ny: *a\nz: &a 2\nw: *a\n", "z", "b", Reason::AnchorRenamed, "a"},
        {"x: &a 1\ny: *a\nz: &a 2\nw: *a\n", "z", std::nullopt, Reason::AnchorRemoved, "a"},
        {"x: &a 1\ny: *a\nz: &a 2\nw: *a\n", "x", "b", Reason::AnchorRenamed, "a"},
        // A new definition between an alias and its own takes it.
        {"x: &a 1\nq: 5\nw: *a\n", "q", "a", Reason::AnchorTakesAlias, "a"},
        {"x: &a 1\nq: &b 5\nw: *a\n", "q", "a", Reason::AnchorTakesAlias, "a"},
        {"x: &a [1]\nq: {k: 5}\nw: [2, *a]\n", "q", "a", Reason::AnchorTakesAlias, "a"},
    };
    for (const bool kept : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            DocumentPayload payload = load_payload(c.text);
            AliasLedger ledger;
            const std::string before = dumped(payload);
            auto set = set_anchor(payload.documents.front(), at(payload, c.key), c.name, kept ? &ledger : nullptr);
            ASSERT_FALSE(set);
            EXPECT_EQ(set.error().reason, c.reason);
            EXPECT_EQ(set.error().name, c.refused_name);
            EXPECT_EQ(dumped(payload), before);
        }
    }
}

TEST(SetAnchor, AnAliasWithoutDefinitionIsNotBoundBehindItsBack) {
    // An alias may stand for nothing (in a tree changed outside the edits
    // here); a new name before it would give it a meaning nobody wrote.
    DocumentPayload payload = load_payload("a: &x 1\nb: 2\nc: *x\n");
    YamlNode& root = payload.documents.front();
    at(payload, "a").anchor.reset();
    const std::string before = dumped(payload);
    auto set = set_anchor(root, at(payload, "b"), "x");
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().reason, Reason::AnchorTakesAlias);
    EXPECT_EQ(dumped(payload), before);
    EXPECT_TRUE(set_anchor(root, at(payload, "b"), "y"));
}

// What the expansion leaves of the directive node at `key`: its result,
// whose source keeps the anchor and comments written on the directive. An
// included document stands in a file of its own (id 1), with its own tag.
YamlNode& directive_result(DocumentPayload& payload, const char* key, const char* tag) {
    YamlNode& node = at(payload, key);
    const bool include = std::string_view(tag) == "!include";
    DirectiveMarks marks{.span = node.span, .anchor = std::move(node.anchor), .comments = std::move(node.comments)};
    node.anchor.reset();
    node.comments = Comments{};
    node.source = IncludeSource{.tag = tag,
                                .target = "part",
                                .target_file_id = include ? std::optional<std::uint32_t>(1) : std::nullopt,
                                .marks = std::move(marks)};
    if (include) node.span.file_id = 1;
    return node;
}

// The anchor written on a directive binds the aliases after it (which read
// nothing) as any definition would: edits keep them bound to it.
TEST(DirectiveAnchors, EditsKeepTheAliasesOfADirectivesAnchor) {
    const char* text = "a: &x 1\nd: &x !t 2  # note\nb: 3\ne: *x\n";
    using Scope = Removal::Scope;
    for (const auto& [scope, losing] : {std::pair{Scope::Subtree, "x"}, {Scope::Content, "-"}, {Scope::Anchor, "-"}}) {
        DocumentPayload payload = load_payload(text);
        const Removal removal{&directive_result(payload, "d", "!include"), scope};
        EXPECT_EQ(alias_losing_definition(payload.documents.front(), std::span(&removal, 1)).value_or("-"), losing);
        AliasLedger ledger;
        EXPECT_EQ(ledger.alias_losing_definition(payload.documents.front(), std::span(&removal, 1)).value_or("-"),
                  losing);
        // The earlier definition is no alias's.
        const Removal earlier{&at(payload, "a"), Scope::Subtree};
        EXPECT_FALSE(alias_losing_definition(payload.documents.front(), std::span(&earlier, 1)));
    }
    {
        // Deleted or replaced by an alias: refused, nothing changed.
        DocumentPayload payload = load_payload(text);
        directive_result(payload, "d", "!secret");
        YamlNode& root = payload.documents.front();
        const std::string before = dumped(payload);
        const std::size_t d = 1;
        EXPECT_EQ(delete_pairs(root, root, std::span(&d, 1)).error().reason, Reason::DanglingAlias);
        EXPECT_EQ(make_alias_at(root, key_path({"d"}), "x").error().reason, Reason::AliasReplacesAnchor);
        // A new definition between it and its alias would take the alias.
        EXPECT_EQ(set_anchor(root, at(payload, "b"), "x").error().reason, Reason::AnchorTakesAlias);
        EXPECT_EQ(dumped(payload), before);
    }
}

TEST(DirectiveAnchors, ReplacingAResultKeepsWhatWasWrittenWithTheDirective) {
    DocumentPayload payload = load_payload("a: &x 1\nd: &x !t 2  # note\ne: *x\n");
    payload.edited = true;
    YamlNode& d = directive_result(payload, "d", "!include");
    d.anchor = "c";
    d.comments.inline_comment = " content";
    replace_keeping_properties(d, plain("5"), false);
    // The content's anchor, tag and comment go with it; the value stands in
    // the directive's file, where the alias after it is bound to it.
    EXPECT_EQ(written(payload), "a: &x 1\nd: &x 5  # note\ne: *x\n");
    EXPECT_EQ(d.span.file_id, 0u);
    EXPECT_EQ(AliasBindings::of_document(payload.documents.front()).definition(at(payload, "e")), &d);
}

TEST(DirectiveAnchors, AnAliasInPlaceOfAResultStandsWhereTheDirectiveStood) {
    DocumentPayload payload = load_payload("a: &x 1\nd: &y !t 2  # note\n");
    payload.edited = true;
    directive_result(payload, "d", "!include");
    ASSERT_TRUE(make_alias_at(payload.documents.front(), key_path({"d"}), "x"));
    EXPECT_EQ(written(payload), "a: &x 1\nd: *x  # note\n");
    EXPECT_EQ(at(payload, "d").span.file_id, 0u);
}

TEST(DirectiveAnchors, OnlyAnIncludedRootTakesAnAnchorOfItsOwn) {
    for (const char* tag : {"!include", "!secret", "!env_var", "!include_dir_list"}) {
        SCOPED_TRACE(tag);
        DocumentPayload payload = load_payload("d: &x 1  # note\ne: *x\n");
        payload.edited = true;
        YamlNode& d = directive_result(payload, "d", tag);
        YamlNode& root = payload.documents.front();
        const std::string before = dumped(payload);
        auto set = set_anchor(root, d, "c");
        if (std::string_view(tag) == "!include") {
            // Written in its own file; the directive's line keeps its anchor.
            ASSERT_TRUE(set);
            EXPECT_EQ(d.anchor, "c");
            EXPECT_EQ(written(payload), "d: &x !include part  # note\ne: *x\n");
            continue;
        }
        ASSERT_FALSE(set);
        EXPECT_EQ(set.error().reason, Reason::AnchorUnwritten);
        EXPECT_EQ(set.error().name, tag);
        EXPECT_EQ(dumped(payload), before);
        EXPECT_TRUE(set_anchor(root, d, std::nullopt));  // none to clear: no change
    }
}

// A value replaced in an included file stays in that file: the alias of its
// anchor there stays bound to it.
TEST(ReplaceKeepingProperties, TheValueStaysInTheFileOfItsPlace) {
    DocumentPayload payload = load_payload("i: {a: &x 1, b: *x}\n");
    YamlNode& included = at(payload, "i");
    for (NodePair& pair : included.pairs()) pair.value.span.file_id = pair.key.span.file_id = 1;
    YamlNode& a = included.pairs()[0].value;
    replace_keeping_properties(a, plain("5"), false);
    EXPECT_EQ(a.span.file_id, 1u);
    EXPECT_EQ(AliasBindings::of_document(payload.documents.front()).definition(included.pairs()[1].value), &a);
}

TEST(DeletePairs, RemovesThePairsAndMarksTheMapping) {
    struct Case {
        const char* text;
        std::vector<std::size_t> positions;
        const char* written;
    };
    const Case cases[] = {
        {"a: 1\nb: 2\nc: 3\n", {1}, "a: 1\nc: 3\n"},
        // Every pair of a duplicated key.
        {"a: 1\nb: 2\nc: 3\nb: 4\n", {1, 3}, "a: 1\nc: 3\n"},
        // An anchor that no alias uses, an anchor deleted with its alias.
        {"a: &x 1\nb: 2\n", {0}, "b: 2\n"},
        {"a: &x 1\nb: *x\nc: 3\n", {0, 1}, "c: 3\n"},
        // A definition that no alias is bound to.
        {"a: &x 1\nb: &x 2\nc: *x\n", {0}, "b: &x 2\nc: *x\n"},
        {"a: 1\n", {}, "a: 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DocumentPayload payload = load_payload(c.text);
        payload.edited = true;
        YamlNode& root = payload.documents.front();
        ASSERT_TRUE(delete_pairs(root, root, c.positions));
        EXPECT_EQ(root.comments.modified, !c.positions.empty());
        EXPECT_EQ(written(payload), c.written);
    }
}

TEST(DeletePairs, RefusesWhenAnAliasWouldLoseItsDefinitionAndChangesNothing) {
    struct Case {
        const char* text;
        NodePath mapping;
        std::vector<std::size_t> positions;
        const char* name;
    };
    const Case cases[] = {
        {"a: &x 1\nb: *x\n", {}, {0}, "x"},
        // Anchors on keys and deep inside values.
        {"&k a: 1\nb: *k\n", {}, {0}, "k"},
        {"a: {b: [&x 1]}\nc: *x\n", {}, {0}, "x"},
        {"m: {a: &x 1, b: 2}\nc: *x\n", key_path({"m"}), {0}, "x"},
        // Several pairs, only one of them harmful: all of them stay.
        {"a: &x 1\nb: 2\na: 3\nc: *x\n", {}, {0, 2}, "x"},
        {"a: 0\nb: &x 1\nc: 2\nd: *x\n", {}, {0, 1, 2}, "x"},
        // A definition of the name after the alias does not bind it, and
        // one before the definition it is bound to would take it in.
        {"a: &x 1\nb: *x\nc: &x 2\n", {}, {0}, "x"},
        {"x: &a 1\ny: *a\nz: &a 2\nw: *a\n", {}, {2}, "a"},
        {"x: &a 1\nz: &a 2\nw: *a\n", {}, {0, 1}, "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DocumentPayload payload = load_payload(c.text);
        const std::string before = dumped(payload);
        YamlNode& root = payload.documents.front();
        YamlNode* mapping = walk_path(root, c.mapping);
        ASSERT_NE(mapping, nullptr);
        auto deleted = delete_pairs(root, *mapping, c.positions);
        ASSERT_FALSE(deleted);
        EXPECT_EQ(deleted.error().reason, Reason::DanglingAlias);
        EXPECT_EQ(deleted.error().name, c.name);
        EXPECT_EQ(dumped(payload), before);
        payload.edited = true;
        EXPECT_EQ(written(payload), c.text);
    }
}

TEST(DeletePairs, KeepsTheKeyIndexInStep) {
    DocumentPayload payload = load_payload(many_keys(20, "k0: &x 0\n") + "last: *x\n");
    YamlNode& root = payload.documents.front();
    ASSERT_EQ(find_key_pair(root, "k8", 0), 8u);  // builds the index
    const KeyIndex* index = existing_key_index(root);
    ASSERT_NE(index, nullptr);
    const std::vector<std::size_t> harmless{3, 7};
    ASSERT_TRUE(delete_pairs(root, root, harmless));
    // Told of the change, not dropped (an index that missed a change is
    // made again, from every pair).
    EXPECT_EQ(existing_key_index(root), index);
    EXPECT_FALSE(find_key_pair(root, "k3", 0));
    EXPECT_FALSE(find_key_pair(root, "k7", 0));
    EXPECT_EQ(find_key_pair(root, "k8", 0), 6u);
    EXPECT_EQ(find_key_pair(root, "last", 0), 18u);
    // A refused deletion leaves the index as it was.
    const std::vector<std::size_t> harmful{0, 1};
    ASSERT_FALSE(delete_pairs(root, root, harmful));
    EXPECT_EQ(existing_key_index(root), index);
    EXPECT_EQ(find_key_pair(root, "k0", 0), 0u);
    EXPECT_EQ(find_key_pair(root, "k1", 0), 1u);
    EXPECT_EQ(find_key_pair(root, "k8", 0), 6u);
}

TEST(NameAndCommentChecks, RefuseWhatWouldNotReadBack) {
    EXPECT_EQ(refused_anchor_char("a b"), U' ');
    EXPECT_EQ(refused_anchor_char("a,b"), U',');
    EXPECT_EQ(refused_anchor_char("a\x01"), U'\x01');
    EXPECT_EQ(refused_anchor_char("a\xc2\x80"), U'\x80');   // a C1 control
    EXPECT_FALSE(refused_anchor_char("\xc3\xb1\xc2\x85"));  // letters, and NEL
    EXPECT_EQ(refused_comment_char("x\ny", false), U'\n');
    EXPECT_EQ(refused_comment_char("x\ry", false), U'\r');
    EXPECT_FALSE(refused_comment_char("x\ry", true));
    EXPECT_EQ(refused_comment_char("x\x7f", true), U'\x7f');
    EXPECT_EQ(refused_comment_char("\xef\xbf\xbe", true), U'\xfffe');
    EXPECT_EQ(split_comment_lines(""), std::vector<std::string>{""});
    EXPECT_EQ(split_comment_lines("a\r\nb\rc\n"), (std::vector<std::string>{"a", "b", "c", ""}));
    EXPECT_EQ(escaped_repr("x\ty\"\\", '"'), "\"x\\ty\\\"\\\\\"");
    EXPECT_EQ(escaped_repr("'", '\''), "'\\''");
    EXPECT_EQ(escaped_repr("\x01", '\''), "'\\u{1}'");
}

}  // namespace
}  // namespace ostrel
