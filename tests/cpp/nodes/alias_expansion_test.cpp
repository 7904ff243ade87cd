// The bounded alias-expanding copy: what aliases bind to, what a builder is
// told, and the two limits, which fail a copy instead of cutting it.
#include "nodes/alias_expansion.hpp"

#include "common/limits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "nodes/composer.hpp"
#include "small_stack.hpp"

namespace ostrel {
namespace {

// Parses the text into its document roots and passes file_id to the parser; a parse failure is
// recorded and yields no roots, so every test text here has to parse, because callers take front()
// directly.
std::vector<YamlNode> parse(std::string_view text, std::uint32_t file_id = 0) {
    auto roots = parse_roundtrip_file(text, file_id);
    EXPECT_TRUE(roots.has_value());
    return roots ? std::move(*roots) : std::vector<YamlNode>{};
}

// Linear search in which the first scalar key that matches wins; a missing key records a failure
// and returns the mapping itself, so the caller still gets a reference.
YamlNode& value_of(YamlNode& mapping, std::string_view key) {
    for (NodePair& pair : mapping.pairs()) {
        if (pair.key.is(NodeType::Scalar) && pair.key.scalar().text == key) return pair.value;
    }
    ADD_FAILURE() << "no key " << key;
    return mapping;
}

// Renders the copy as flow text: "$" before a node the builder was told is
// secret, "~" for an unbound alias, "@offset" after the copy of a definition
// where it was put at the alias.
struct RenderBuilder {
    // text holds everything written so far, and close is the bracket still owed by an open
    // collection; rendered() appends that bracket without changing the node, so entries can keep
    // being added until the parent reads it.
    struct Node {
        std::string text;
        std::size_t entries = 0;
        char close = 0;
        std::string rendered() const { return close ? text + close : text; }
    };

    static std::string mark(bool secret) { return secret ? "$" : ""; }
    Node leaf(const YamlNode& node, bool secret) {
        return {mark(secret) + (node.is(NodeType::Scalar) ? std::string(node.scalar().text.view()) : "null")};
    }
    Node collection(const YamlNode& node, bool secret) {
        const bool sequence = node.is(NodeType::Sequence);
        return {mark(secret) + (sequence ? "[" : "{"), 0, sequence ? ']' : '}'};
    }
    void add_item(Node& sequence, Node item) {
        // entries counts the entries added so far, so a separator goes before every entry but the
        // first.
        sequence.text += (sequence.entries++ ? ", " : "") + item.rendered();
    }
    void add_pair(Node& mapping, Node key, Node value) {
        mapping.text += (mapping.entries++ ? ", " : "") + key.rendered() + ": " + value.rendered();
    }
    Node unbound(const YamlNode&, bool secret) { return {mark(secret) + "~"}; }
    // Closes the collection first, then clears close so the bracket is not added a second time;
    // the number is the alias's span offset in its own text.
    void stands_for(Node& copy, const YamlNode& alias) {
        copy.text = copy.rendered() + "@" + std::to_string(alias.span.offset);
        copy.close = 0;
    }
};

// How deep the copy nests.
struct DepthBuilder {
    using Node = std::uint32_t;
    // Leaves count 0 and a new collection 1, and each entry raises its container to one more than
    // the child, so [[x]] gives an inner 1 and an outer 2: the result is the number of nested
    // collections.
    Node leaf(const YamlNode&, bool) { return 0; }
    Node collection(const YamlNode&, bool) { return 1; }
    void add_item(Node& sequence, Node item) { sequence = std::max(sequence, item + 1); }
    void add_pair(Node& mapping, Node key, Node value) { mapping = std::max({mapping, key + 1, value + 1}); }
    Node unbound(const YamlNode&, bool) { return 0; }
    // An alias adds no level of its own; only what it copies counts.
    void stands_for(Node&, const YamlNode&) {}
};

// The rendered copy, or the limit that stopped it in parentheses.
std::string expand(const YamlNode& node, const AliasBindings& bindings, ExpansionLimits& limits) {
    RenderBuilder builder;
    auto copy = expand_aliases(node, bindings, limits, builder);
    // Every error other than Budget is shown as "(hops)".
    if (!copy) return copy.error() == ExpansionLimit::Budget ? "(budget)" : "(hops)";
    return copy->rendered();
}

std::string expand(const YamlNode& root) {
    const AliasBindings bindings = AliasBindings::of_document(root);
    // The budget is set beyond the document's own node count by 1000, with 100 hops, which is
    // enough that the small texts here never reach a limit.
    ExpansionLimits limits{budget_beyond(bindings.node_count(), 1000), 100};
    return expand(root, bindings, limits);
}

TEST(AliasExpansion, CopiesWhatEachAliasIsBoundTo) {
    const std::string text("{a: &x 1, z: &z 0, b: &x [*x, *z], c: *x}");
    auto roots = parse(text);
    YamlNode& root = roots.front();
    // *x inside b names the first definition; after b, b itself. An anchor
    // renamed after loading leaves *z bound to nothing.
    value_of(root, "z").anchor = "gone";
    // The *x inside b sits at offset 26 and c's *x at 38, so c's copy of b ends with @38, while
    // the copy inside it keeps @26.
    EXPECT_EQ(expand(root), "{a: 1, z: 0, b: [1@26, ~], c: [1@26, ~]@38}");
}

TEST(AliasExpansion, AliasesBindWithinTheirOwnFile) {
    // An included file spliced into the document: its anchors serve its own
    // aliases, the including file's serve the including file's.
    const std::string main_text("{a: &x 1, b: here, c: *x}");
    const std::string included_text("[&x 2, *x]");
    auto roots = parse(main_text);
    auto included = parse(included_text, 1);
    YamlNode& root = roots.front();
    // The included root, whose nodes were parsed with file id 1, is moved in place of b's value.
    value_of(root, "b") = std::move(included.front());
    const AliasBindings bindings = AliasBindings::of_document(root);
    EXPECT_EQ(bindings.alias_count(), 2u);
    // Nine nodes: the main mapping, its three keys, the values of a and c, and the included
    // sequence with its two items.
    EXPECT_EQ(bindings.node_count(), 9u);
    EXPECT_EQ(bindings.definition(value_of(root, "c")), &value_of(root, "a"));
    // Offsets count within each node's own text: *x in "[&x 2, *x]" is at 7, and c's *x in the
    // main text is at 22.
    EXPECT_EQ(expand(root), "{a: 1, b: [2, 2@7], c: 1@22}");
}

TEST(AliasExpansion, NodesOfASecretAndWhatAliasesBringFromOneAreMarked) {
    const std::string text("{s: &s {k: &v pw}, t: *s, u: *v, w: [&n 1, *n]}");
    auto roots = parse(text);
    YamlNode& root = roots.front();
    // Giving s a !secret include source marks s and every node under it; copies brought by t's and
    // u's aliases carry the mark, while w's anchor lies outside s and stays unmarked.
    value_of(root, "s").source = IncludeSource{.tag = "!secret", .target = "db", .target_file_id = std::nullopt};
    const AliasBindings bindings = AliasBindings::of_document(root);
    EXPECT_TRUE(bindings.definition_in_secret(value_of(root, "t")));
    EXPECT_TRUE(bindings.definition_in_secret(value_of(root, "u")));
    EXPECT_FALSE(bindings.definition_in_secret(value_of(root, "w").items()[1]));
    EXPECT_EQ(expand(root), "{s: ${$k: $pw}, t: ${$k: $pw}@22, u: $pw@29, w: [1, 1@43]}");
}

// The text of a chain: a0 a scalar, each a<i> a sequence holding *a<i-1>.
std::string alias_chain(int links) {
    // Each link is a one-item sequence holding an alias of the previous link, so copying a<n>
    // follows n aliases, each nested inside the last.
    std::string text = "{a0: &a0 x";
    for (int i = 1; i <= links; ++i) {
        text += ", a" + std::to_string(i) + ": &a" + std::to_string(i) + " [*a" + std::to_string(i - 1) + "]";
    }
    return text + "}";
}

TEST(AliasExpansion, TheHopLimitFailsTheCopy) {
    const std::string text = alias_chain(5);
    auto roots = parse(text);
    YamlNode& root = roots.front();
    const AliasBindings bindings = AliasBindings::of_document(root);
    // The copy of a5 follows its five aliases inside one another.
    ExpansionLimits limits{1000, 5};
    EXPECT_EQ(expand(value_of(root, "a5"), bindings, limits), "[[[[[x@21]@36]@51]@66]@81]");
    limits.max_hops = 4;
    EXPECT_EQ(expand(value_of(root, "a5"), bindings, limits), "(hops)");
}

TEST(AliasExpansion, TheBudgetCoversTheTextAndIsSharedBetweenCopies) {
    // Without aliases the document's own nodes are all a copy takes.
    std::string flat = "[";
    // The text has 5001 nodes: the sequence and its 5000 items.
    for (int i = 0; i < 5000; ++i) flat += i ? ", 1" : "1";
    flat += "]";
    const auto flat_roots = parse(flat);
    const AliasBindings flat_bindings = AliasBindings::of_document(flat_roots.front());
    ExpansionLimits exact{budget_beyond(flat_bindings.node_count(), 0), 100};
    EXPECT_EQ(expand(flat_roots.front(), flat_bindings, exact), flat);
    // With nothing extra, copying the document once spends the budget down to exactly zero.
    EXPECT_EQ(exact.budget, 0u);

    // Ten aliases of a ten-node definition bring in 100 nodes.
    const std::string text("{d: &d [1, 2, 3, 4, 5, 6, 7, 8, 9], r: [*d, *d, *d, *d, *d, *d, *d, *d, *d, *d]}");
    auto roots = parse(text);
    YamlNode& root = roots.front();
    const AliasBindings bindings = AliasBindings::of_document(root);
    ExpansionLimits tight{budget_beyond(bindings.node_count(), 99), 100};
    EXPECT_EQ(expand(root, bindings, tight), "(budget)");
    ExpansionLimits enough{budget_beyond(bindings.node_count(), 100), 100};
    EXPECT_NE(expand(root, bindings, enough)[0], '(');
    EXPECT_EQ(enough.budget, 0u);
    // Limits passed to several copies are spent by all of them.
    ExpansionLimits shared{25, 100};
    EXPECT_NE(expand(value_of(root, "r").items()[0], bindings, shared)[0], '(');
    EXPECT_NE(expand(value_of(root, "r").items()[1], bindings, shared)[0], '(');
    EXPECT_EQ(expand(value_of(root, "r").items()[2], bindings, shared), "(budget)");
}

TEST(AliasExpansion, ABombFailsFast) {
    // Thirty levels, each a list of ten aliases to the level below, so a29 alone would expand to
    // 10^30 leaves; the default limits must stop it by budget.
    std::string text = "{a0: &a0 [x, x, x, x, x, x, x, x, x, x]";
    for (int i = 1; i < 30; ++i) {
        const std::string previous = "*a" + std::to_string(i - 1);
        text += ", a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + previous;
        for (int k = 1; k < 10; ++k) text += ", " + previous;
        text += "]";
    }
    text += "}";
    const auto roots = parse(text);
    const AliasBindings bindings = AliasBindings::of_document(roots.front());
    ExpansionLimits limits{budget_beyond(bindings.node_count(), kAliasCopyBudget), kMaxAliasHops};
    EXPECT_EQ(expand(roots.front(), bindings, limits), "(budget)");
}

// For each text, copying with DepthBuilder and measure_expansion must agree on whether the limits
// are met, across a grid of budgets and hop counts; copying gets its own copy of the limits
// because it spends them.
TEST(AliasExpansion, MeasuringAgreesWithCopying) {
    std::string laughs = "{a0: &a0 [x, x, x, x, x, x, x, x, x, x]";
    for (int i = 1; i < 7; ++i) {
        const std::string previous = "*a" + std::to_string(i - 1);
        laughs += ", a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + previous;
        for (int k = 1; k < 10; ++k) laughs += ", " + previous;
        laughs += "]";
    }
    laughs += "}";
    // The texts are a seven-level bomb, a 30-link chain that needs about 29 or 30 hops, anchors
    // reused inside other anchored nodes, and a text with no aliases at all.
    const std::string texts[] = {laughs, alias_chain(30), "{a: &a {k: &k [1, 2]}, b: [*a, *k, *a], c: *k}",
                                 "[1, [2, [3]], {4: 5}]"};
    for (const std::string& text : texts) {
        const auto roots = parse(text);
        const YamlNode& root = roots.front();
        const AliasBindings bindings = AliasBindings::of_document(root);
        for (std::uint32_t budget : {0u, 10u, 30u, 100u, 1000u, 1'000'000u, 2'000'000u}) {
            for (std::uint32_t hops : {0u, 1u, 29u, 30u, 100u}) {
                const ExpansionLimits limits{budget, hops};
                ExpansionLimits spent = limits;
                DepthBuilder builder;
                const auto copied = expand_aliases(root, bindings, spent, builder);
                const auto measured = measure_expansion(root, bindings, limits);
                ASSERT_EQ(copied.has_value(), measured.has_value()) << text << " " << budget << " " << hops;
            }
        }
    }
}

TEST(AliasExpansion, MeasuringABombTakesTimeLinearInTheText) {
    std::string text = "{a0: &a0 [x, x, x, x, x, x, x, x, x, x]";
    // 200 levels of ten aliases each, far beyond anything a copy could ever finish.
    for (int i = 1; i < 200; ++i) {
        const std::string previous = "*a" + std::to_string(i - 1);
        text += ", a" + std::to_string(i) + ": &a" + std::to_string(i) + " [" + previous;
        for (int k = 1; k < 10; ++k) text += ", " + previous;
        text += "]";
    }
    text += "}";
    const auto roots = parse(text);
    // With both limits at their maximum, only the budget can stop the measurement.
    const AliasBindings bindings = AliasBindings::of_document(roots.front());
    // 10**200 nodes: only measuring each anchored node once ends.
    EXPECT_EQ(measure_expansion(roots.front(), bindings, ExpansionLimits{UINT32_MAX, UINT32_MAX}),
              std::unexpected(ExpansionLimit::Budget));
}

TEST(AliasExpansion, DeepCopiesRunOnASmallStack) {
    // Fifty aliases, each inside 900 levels of its own: 45,000 levels.
    std::string text = "{a0: &a0 x";
    // Each link wraps its alias in 900 brackets, so copying a50 nests 50 × 900 = 45000
    // collections; the work runs on the 128 KiB stack that run_on_small_stack is given.
    for (int i = 1; i <= 50; ++i) {
        text += ", a" + std::to_string(i) + ": &a" + std::to_string(i) + " " + std::string(900, '[') + "*a" +
                std::to_string(i - 1) + std::string(900, ']');
    }
    text += "}";
    auto roots = parse(text);
    YamlNode& root = roots.front();
    const AliasBindings bindings = AliasBindings::of_document(root);
    testing::run_on_small_stack(128 * 1024, [&] {
        ExpansionLimits limits{kAliasCopyBudget, kMaxAliasHops};
        DepthBuilder builder;
        const auto depth = expand_aliases(value_of(root, "a50"), bindings, limits, builder);
        ASSERT_TRUE(depth.has_value());
        // DepthBuilder counts only collections, and the scalar a0 adds none, so the depth is
        // exactly 45000.
        EXPECT_EQ(*depth, 50u * 900);
        // Exactly 50 hops are enough, because a50 nests fifty aliases.
        EXPECT_TRUE(measure_expansion(value_of(root, "a50"), bindings, ExpansionLimits{kAliasCopyBudget, 50}).has_value());
    });
}

}  // namespace
}  // namespace ostrel
