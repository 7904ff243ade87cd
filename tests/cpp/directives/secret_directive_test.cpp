// `!secret` through the expansion: the search, the rules on a secrets file,
// what a found secret looks like, and strict and lenient misses.
#include "directives/secret_directive.hpp"

#include <gtest/gtest.h>

#include "directives/secrets_file.hpp"
#include "expansion_harness.hpp"
#include "nodes/composer.hpp"

namespace ostrel {
namespace {

using testing::Loader;
using testing::render;
using testing::TempTree;

class SecretDirective : public ::testing::Test {
protected:
    void SetUp() override {
        tree.file("secrets.yaml", "above: SECRET\n");  // above the root: never read
        tree.dir("conf");
        tree.dir("conf/sub");
        tree.file("conf/secrets.yaml", "shared: root\nroot_only: r\n");
        tree.file("conf/sub/secrets.yaml", "shared: sub\n");
        tree.file("conf/sub/use.yaml", "[!secret shared, !secret root_only, !secret shared]\n");
        load.options.includes = true;
        load.options.secrets = true;
    }
    std::string conf(std::string_view rel) const { return tree.path("conf/" + std::string(rel)); }

    TempTree tree;
    Loader load{tree};
};

TEST_F(SecretDirective, NearestFileWinsUpToTheRoot) {
    auto loaded = load.load("top: !secret shared\nsub: !include sub/use.yaml\n");
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(render(loaded->documents), "{top: root, sub: [sub, r, sub]}");
    // Each candidate read once, under the path it was looked for at.
    ASSERT_EQ(loaded->files.size(), 4u);
    EXPECT_EQ(loaded->files.paths[1], conf("secrets.yaml"));
    EXPECT_EQ(loaded->files.paths[2], conf("sub/use.yaml"));
    EXPECT_EQ(loaded->files.paths[3], conf("sub/secrets.yaml"));

    auto above = load.load("!secret above");
    ASSERT_FALSE(above);
    EXPECT_EQ(testing::describe(above.error()), "SecretNotFound: secret 'above' is not defined in any secrets.yaml");
}

TEST_F(SecretDirective, FoundSecretKeepsStyleAndTagAtTheDirective) {
    tree.file("conf/secrets.yaml", "plain: 5\nquoted: '5'\ntagged: !!str 6\nblock:\n  # kept\n  k: [1, 2]\n");
    auto loaded = load.load("a: !secret plain\nb: !secret quoted\nc: !secret tagged\nd:  !secret block\n");
    ASSERT_TRUE(loaded) << loaded.error().message;
    const auto& pairs = loaded->documents[0].pairs();
    EXPECT_EQ(dump_yaml_node(pairs[0].value), "plain \"5\" @0:11-0:11 pad=1 source=(!secret \"plain\")\n");
    EXPECT_EQ(dump_yaml_node(pairs[1].value), "single \"5\" @1:11-1:11 pad=1 source=(!secret \"quoted\")\n");
    EXPECT_EQ(dump_yaml_node(pairs[2].value), "plain \"6\" @2:11-2:11 !!str source=(!secret \"tagged\")\n");
    // Inside a stored collection, nodes keep their place in the secrets file.
    EXPECT_EQ(dump_yaml_node(pairs[3].value),
              "map @3:12-3:12 head=[\" kept\"] source=(!secret \"block\")\n"
              "  ? plain \"k\" @5:2-5:3 file=1\n"
              "  : seq[] @5:5-5:10 file=1 pad=1\n"
              "    - plain \"1\" @5:6-5:7 file=1\n"
              "    - plain \"2\" @5:9-5:10 file=1\n");
}

// A stored secret brings no anchor along, and its aliases are expanded
// against its own file: nothing of it can be reached through the including
// document's aliases, and it reaches none of that document's anchors.
TEST_F(SecretDirective, SecretIsSelfContained) {
    tree.file("conf/secrets.yaml",
              "pw: &x hunter2\n"
              "nested: {inner: &y [1, &z 2], again: *y}\n"
              "redis: *x\n"
              "x: &x later\n"
              "after: *x\n");
    auto loaded = load.load(
        "base: &x {public: 1}\n"
        "pw: !secret pw\n"
        "shown: *x\n"
        "n: !secret nested\n"
        "r: !secret redis\n"
        "a: !secret after\n");
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(render(loaded->documents),
              "{base: &x {public: 1}, pw: hunter2, shown: *x, n: {inner: [1, 2], again: [1, 2]}, r: hunter2, "
              "a: later}");

    // An alias bomb fails the file at once, naming the value past the
    // limit: the budget is one for the whole file.
    std::string bomb = "pw: ok\nl0: &l0 [x, x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i < 9; ++i) {
        std::string prev = "*l" + std::to_string(i - 1);
        bomb += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [" + prev;
        for (int j = 1; j < 10; ++j) bomb += ", " + prev;
        bomb += "]\n";
    }
    tree.file("conf/secrets.yaml", bomb);
    for (const char* used : {"!secret l8", "!secret pw"}) {
        auto bombed = load.load(used);
        ASSERT_FALSE(bombed);
        EXPECT_EQ(bombed.error().message, "secret 'l5' in secrets.yaml: alias expansion too large");
        EXPECT_EQ(bombed.error().kind, IncludeErrorKind::InvalidDirective);
    }
    // Deep chains too: 100 aliases inside one another are the most.
    std::string chain = "c0: &c0 x\n";
    for (int i = 1; i <= 100; ++i) {
        chain += "c" + std::to_string(i) + ": &c" + std::to_string(i) + " [*c" + std::to_string(i - 1) + "]\n";
    }
    tree.file("conf/secrets.yaml", chain + "top: *c99\n");
    EXPECT_TRUE(load.load("!secret top"));
    tree.file("conf/secrets.yaml", chain + "top: *c100\n");
    auto deep = load.load("!secret c1");
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().message, "secret 'top' in secrets.yaml: alias expansion too large");
}

TEST_F(SecretDirective, BadSecretsFiles) {
    struct Row {
        std::string content;
        std::string message;  // empty: defines nothing, no error
    };
    const Row rows[] = {
        {"", ""},
        {"~\n", ""},
        {"# only a comment\n---\n", ""},
        {"- a\n- b\n", "secrets.yaml does not contain a dictionary"},
        {"just text\n", "secrets.yaml does not contain a dictionary"},
        {"a: [1, !secret b]\n", "secrets not supported in a secrets.yaml file"},
        {"a: {deep: {deeper: !secret b}}\n", "secrets not supported in a secrets.yaml file"},
        {"a: [\n", "invalid secrets.yaml: unclosed flow collection at end of input at line 2, column 1"},
        // The kind and position of a fault, never the text it quotes.
        {"a: *hunter2\n", "invalid secrets.yaml: unknown alias at line 1, column 4"},
        {"a: \"\\qhunter2\"\n", "invalid secrets.yaml: unknown escape character at line 1, column 6"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.content);
        tree.file("conf/sub/secrets.yaml", row.content);
        auto loaded = load.load("x: 1\ny: !include sub/use.yaml\n");
        if (row.message.empty()) {
            ASSERT_TRUE(loaded) << loaded.error().message;
            EXPECT_EQ(render(loaded->documents), "{x: 1, y: [root, r, root]}");
            continue;
        }
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().kind, IncludeErrorKind::InvalidDirective);
        EXPECT_EQ(loaded.error().message, row.message);
        EXPECT_EQ(loaded.error().file, conf("sub/secrets.yaml"));
        EXPECT_FALSE(loaded.error().position);
        EXPECT_TRUE(loaded.error().include_stack.empty());
    }
    // A top-level key tagged !secret is not looked at.
    tree.file("conf/sub/secrets.yaml", "!secret k: v\nshared: s\n");
    EXPECT_EQ(load("!include sub/use.yaml"), "[s, r, s]");
    // A bad file fails only when a search reaches it.
    tree.file("conf/sub/secrets.yaml", "- bad\n");
    tree.file("conf/sub/nearer.yaml", "!secret root_only\n");
    EXPECT_EQ(load("!include sub/nearer.yaml"), "InvalidDirective: secrets.yaml does not contain a dictionary");
    EXPECT_EQ(load("!secret root_only"), "r");
}

TEST_F(SecretDirective, Logger) {
    struct Row {
        std::string entries;
        std::size_t warnings;
    };
    const Row rows[] = {
        {"logger: DEBUG\n", 0}, {"logger: debug\n", 0},
        {"logger: info\n", 1},  {"logger: {level: debug}\n", 1},
        {"logger:\n", 1},       {"logger: info\nlogger: warning\n", 1},  // once per file
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entries);
        tree.file("conf/secrets.yaml", row.entries + "shared: s\n");
        auto loaded = load.load("[!secret shared, !secret shared]");
        ASSERT_TRUE(loaded);
        EXPECT_EQ(render(loaded->documents), "[s, s]");
        EXPECT_EQ(loaded->warnings,
                  std::vector<std::string>(row.warnings,
                                           "secrets.yaml: 'logger: debug' expected, but a different value was found"));
        // Never a secret.
        EXPECT_EQ(load("!secret logger"), "SecretNotFound: secret 'logger' is not defined in any secrets.yaml");
    }
}

TEST_F(SecretDirective, StrictAndLenientMisses) {
    const std::string text = "a: 1\nb: [!secret 'nope', !secret 'shared ']\nc: !secret\n";
    auto strict = load.load(text);
    ASSERT_FALSE(strict);
    EXPECT_EQ(testing::describe(strict.error()), "SecretNotFound: secret 'nope' is not defined in any secrets.yaml");
    EXPECT_EQ(strict.error().position, (Span{0, 1, 12, 17}));
    EXPECT_EQ(strict.error().file, conf("main.yaml"));

    load.options.secret_lenient = true;
    auto lenient = load.load(text);
    ASSERT_TRUE(lenient) << lenient.error().message;
    EXPECT_EQ(render(lenient->documents), "{a: 1, b: [~, ~], c: ~}");
    const YamlNode& missing = lenient->documents[0].pairs()[1].value.items()[1];
    // None in place of the directive, which is written back as it was.
    EXPECT_EQ(dump_yaml_node(missing), "null @1:28-1:28 source=(!secret \"shared \")\n");
    ASSERT_EQ(lenient->missing_secrets.size(), 3u);
    EXPECT_EQ(lenient->missing_secrets[0].name, "nope");
    EXPECT_EQ(lenient->missing_secrets[1].name, "shared ");  // trailing blanks kept
    EXPECT_EQ(lenient->missing_secrets[2].name, "");
    EXPECT_EQ(lenient->missing_secrets[2].file, conf("main.yaml"));
    // A node of a tag alone stands where the next event begins.
    EXPECT_EQ(lenient->missing_secrets[2].line, 3u);
}

TEST(SecretTag, FoundAtAnyDepth) {
    auto has = [](std::string_view text) {
        auto roots = parse_roundtrip_file(text, 0);
        return roots && node_has_secret_tag(roots->front());
    };
    EXPECT_TRUE(has("!secret x"));
    EXPECT_TRUE(has("[a, {b: [!secret x]}]"));
    EXPECT_TRUE(has("{? !secret k : v}"));
    EXPECT_FALSE(has("[!secrets x, !Secret y, \"!secret\"]"));
}

}  // namespace
}  // namespace ostrel
