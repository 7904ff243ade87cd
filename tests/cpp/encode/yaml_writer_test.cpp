/*
 * Checks the YAML writer end to end: each test builds a value tree with the short builders,
 * renders it through write_yaml_document by way of dump, and compares the whole output text.
 * Options come from with, which starts from a default EmitOptions and applies one lambda, so each
 * case differs from the defaults only where it says. The tables cover block and flow layout, null
 * styles, tags, literal blocks, quoting, folding at a width, long keys, tags inside tags and very
 * deep trees. A failed write makes dump record the writer's message and return an empty string.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "encode/yaml_writer.hpp"
#include "values.hpp"

namespace ostrel {
namespace {

using namespace ostrel::test;

// A failed write is recorded with EXPECT_TRUE, which does not stop the test, and the empty string
// it yields then also fails the caller's comparison.
std::string dump(const YamlValue& v, const EmitOptions& options = {}) {
    auto out = write_yaml_document(v, options);
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().message);
    return out ? out->str() : std::string();
}

// Takes a std::function by const reference so that any lambda, capturing or not, can adjust a
// fresh default EmitOptions; the result is returned by value, so each named option set is
// independent of the others.
EmitOptions with(const std::function<void(EmitOptions&)>& set) {
    EmitOptions o;
    set(o);
    return o;
}

// One table row: name labels the failure, and expected is the entire output, including its final
// line feed.
struct LayoutCase {
    const char* name;
    YamlValue value;
    EmitOptions options;
    std::string_view expected;
};

// These option sets are built once and shared by many rows; each changes a single field from the
// defaults, except markers, which turns on both document markers.
TEST(YamlWriter, Layouts) {
    const EmitOptions plain;
    const auto indentless = with([](EmitOptions& o) { o.indentless_sequences = true; });
    const auto indent4 = with([](EmitOptions& o) { o.indent = 4; });
    const auto keyword = with([](EmitOptions& o) { o.null_style = NullStyle::Keyword; });
    const auto tilde = with([](EmitOptions& o) { o.null_style = NullStyle::Tilde; });
    const auto flow = with([](EmitOptions& o) { o.flow_style = true; });
    const auto markers = with([](EmitOptions& o) { o.explicit_start = o.explicit_end = true; });
    const auto sorted = with([](EmitOptions& o) { o.sort_keys = true; });
    const auto indent0 = with([](EmitOptions& o) { o.indent = 0; });

    // Notable rows: at indent 4 a map inside a sequence item still starts two columns in, after "-
    // "; indent 0 acts as a step of 1; a null under a block key or item is written as nothing, but
    // as null at the root, as a key and in flow; a tagged key after the first pair takes the "? "
    // form; and sorted keys order null, then true, then 1, then strings.
    const LayoutCase cases[] = {
        {"map with seq", Map({{S("a"), I(1)}, {S("b"), Seq({I(1), I(2)})}}), plain, "a: 1\nb:\n  - 1\n  - 2\n"},
        {"indentless", Map({{S("a"), I(1)}, {S("b"), Seq({I(1), I(2)})}}), indentless, "a: 1\nb:\n- 1\n- 2\n"},
        {"indent 4", Map({{S("a"), I(1)}, {S("b"), Seq({I(1), I(2)})}}), indent4, "a: 1\nb:\n    - 1\n    - 2\n"},
        {"indent 4 nested maps", Map({{S("a"), Map({{S("b"), Map({{S("c"), I(1)}})}})}}), indent4,
         "a:\n    b:\n        c: 1\n"},
        {"indent 0 steps by 1", Map({{S("a"), Map({{S("b"), I(1)}})}}), indent0, "a:\n b: 1\n"},
        {"map in seq", Seq({Map({{S("a"), I(1)}, {S("b"), I(2)}})}), plain, "- a: 1\n  b: 2\n"},
        {"map in seq, indent 4", Seq({Map({{S("a"), I(1)}, {S("b"), I(2)}})}), indent4, "- a: 1\n  b: 2\n"},
        {"seq in seq", Seq({Seq({I(1), I(2)})}), plain, "-\n  - 1\n  - 2\n"},
        {"seq in map in seq", Seq({Map({{S("a"), Seq({I(1), I(2)})}})}), plain, "- a:\n    - 1\n    - 2\n"},
        {"indentless in seq item", Seq({Map({{S("a"), Seq({I(1)})}})}), indentless, "- a:\n  - 1\n"},
        {"null value, empty", Map({{S("a"), N()}}), plain, "a:\n"},
        {"null value, keyword", Map({{S("a"), N()}}), keyword, "a: null\n"},
        {"null value, tilde", Map({{S("a"), N()}}), tilde, "a: ~\n"},
        {"null item, empty", Seq({N()}), plain, "-\n"},
        {"null item, keyword", Seq({N()}), keyword, "- null\n"},
        {"null item, tilde", Seq({N(), I(1)}), tilde, "- ~\n- 1\n"},
        {"null root", N(), plain, "null\n"},
        {"null root, tilde", N(), tilde, "~\n"},
        {"null in flow, empty style", Map({{S("a"), Seq({N()})}}), flow, "{a: [null]}\n"},
        {"null key", Map({{N(), I(1)}}), plain, "null: 1\n"},
        {"empty collections", Map({{S("a"), Map({})}, {S("b"), Seq({})}}), plain, "a: {}\nb: []\n"},
        {"empty root map", Map({}), plain, "{}\n"},
        {"empty root seq", Seq({}), plain, "[]\n"},
        {"flow style", Map({{S("a"), Seq({I(1), I(2)})}}), flow, "{a: [1, 2]}\n"},
        {"flow nested", Seq({Map({{S("a"), I(1)}, {S("b"), Seq({})}}), S("x")}), flow, "[{a: 1, b: []}, x]\n"},
        {"collection key", Map({{Seq({S("a"), S("b")}), I(1)}, {Map({{S("k"), S("v")}}), I(2)}}), plain,
         "[a, b]: 1\n{k: v}: 2\n"},
        {"scalars",
         Map({{S("f"), F(1.0)},
              {S("b"), Big("123456789012345678901")},
              {S("t"), B(true)},
              {S("n"), I(-5)},
              {S("x"), F(-1e300)}}),
         plain, "f: 1.0\nb: 123456789012345678901\nt: true\nn: -5\nx: -1.0e+300\n"},
        {"first key tagged", Map({{Tag("!t", S("k")), I(1)}}), plain, "!t k: 1\n"},
        {"later key tagged", Map({{S("a"), I(1)}, {Tag("!t", S("k")), I(2)}}), plain, "a: 1\n? !t k\n: 2\n"},
        {"later tagged key, nested", Map({{S("m"), Map({{S("a"), N()}, {Tag("!t", S("k")), Map({{S("x"), I(1)}})}})}}),
         plain, "m:\n  a:\n  ? !t k\n  :\n    x: 1\n"},
        {"tagged scalar", Map({{S("k"), Tag("!t", S("v"))}}), plain, "k: !t v\n"},
        {"tagged seq", Map({{S("k"), Tag("!t", Seq({I(1), I(2)}))}}), plain, "k: !t\n  - 1\n  - 2\n"},
        {"tagged seq ignores indentless", Map({{S("k"), Tag("!t", Seq({I(1)}))}}), indentless, "k: !t\n  - 1\n"},
        {"tagged map", Map({{S("k"), Tag("!t", Map({{S("a"), I(1)}}))}}), plain, "k: !t\n  a: 1\n"},
        {"tagged null", Map({{S("k"), Tag("!t", N())}}), plain, "k: !t\n"},
        {"tagged literal", Map({{S("k"), Tag("!t", S("a\nb"))}}), plain, "k: !t |-\n  a\n  b\n"},
        {"tagged root map", Tag("!t", Map({{S("a"), I(1)}})), plain, "!t\n  a: 1\n"},
        {"tagged root scalar", Tag("!<tag:x,2024:y>", I(1)), plain, "!<tag:x,2024:y> 1\n"},
        {"tagged items", Seq({Tag("!t", Seq({I(1)})), Tag("!u", Map({{S("a"), I(1)}})), Tag("!v", S("s"))}), plain,
         "- !t\n  - 1\n- !u\n  a: 1\n- !v s\n"},
        {"tagged in flow", Seq({Tag("!t", Seq({S("a,b")}))}), flow, "[!t [\"a,b\"]]\n"},
        {"literal value", Map({{S("k"), S("line1\nline2\n")}}), plain, "k: |\n  line1\n  line2\n"},
        {"literal strip", Map({{S("k"), S("line1\nline2")}}), plain, "k: |-\n  line1\n  line2\n"},
        {"literal keep", Map({{S("k"), S("a\n\n")}}), plain, "k: |+\n  a\n\n"},
        {"literal keep three", Map({{S("k"), S("a\n\n\n")}}), plain, "k: |+\n  a\n\n\n"},
        {"literal only line feed", Map({{S("k"), S("\n")}}), plain, "k: |+\n\n"},
        {"literal empty lines inside", Map({{S("k"), S("\na\n\nb\n")}}), plain, "k: |\n\n  a\n\n  b\n"},
        {"literal in seq", Seq({S("x\ny")}), plain, "- |-\n  x\n  y\n"},
        {"literal root", S("a\nb\n"), plain, "|\n  a\n  b\n"},
        {"literal root, indent 4", S("a\nb"), indent4, "|-\n    a\n    b\n"},
        {"literal value, indent 4", Map({{S("k"), S("a\n")}}), indent4, "k: |\n    a\n"},
        {"multi-line key is quoted", Map({{S("a\nb"), I(1)}}), plain, "\"a\\nb\": 1\n"},
        {"not literal: CR", Map({{S("k"), S("two\r\nlines")}}), plain, "k: \"two\\r\\nlines\"\n"},
        {"not literal: leading space", Map({{S("k"), S(" lead\nx")}}), plain, "k: \" lead\\nx\"\n"},
        {"multi-line in flow", Seq({S("a\nb")}), flow, "[\"a\\nb\"]\n"},
        {"markers", Map({{S("a"), I(1)}}), markers, "---\na: 1\n...\n"},
        {"markers around scalar", S("x"), markers, "---\nx\n...\n"},
        {"sorted", Map({{S("b"), I(1)}, {S("a"), I(2)}, {I(1), I(3)}, {N(), I(4)}, {B(true), I(5)}}), sorted,
         "null: 4\ntrue: 5\n1: 3\na: 2\nb: 1\n"},
        {"sorted flow", Map({{S("b"), I(1)}, {S("a"), Map({{S("y"), I(1)}, {S("x"), I(2)}})}}),
         with([](EmitOptions& o) { o.sort_keys = o.flow_style = true; }), "{a: {x: 2, y: 1}, b: 1}\n"},
        {"unsorted keeps order", Map({{S("b"), I(1)}, {S("a"), I(2)}}), plain, "b: 1\na: 2\n"},
        {"date, YAML 1.2", Map({{S("d"), Date(2001, 12, 14)}}), plain, "d: 2001-12-14\n"},
        {"date, YAML 1.1", Map({{S("d"), Date(2001, 12, 14)}}),
         with([](EmitOptions& o) { o.resolver_mode = ResolverMode::Yaml11; }), "d: \"2001-12-14\"\n"},
    };
    // The row's name is streamed into the failure message, because the values alone would not show
    // which case broke.
    for (const auto& c : cases) EXPECT_EQ(dump(c.value, c.options), c.expected) << c.name;
}

// Which strings become literal blocks: the writer scans them as it writes
// their lines and takes back what it wrote at a character a literal block
// cannot carry, so the long texts put that character far from the start.
TEST(YamlWriter, LiteralBlockChoice) {
    // Each long line is 150 'x' characters, so in the rows built from it the deciding character
    // sits at byte 150 or later.
    const std::string long_line(150, 'x');
    // literal says whether the value under key k must come out as a block scalar, that is, whether
    // the output starts "k: |".
    struct Case {
        std::string text;
        bool literal;
    };
    // By these rows, a text with no line feed is never literal, and tabs inside, NEL and the EF BF
    // BD sequence may stay in a block. A carriage return, a leading space or tab, a first
    // non-empty line indented after a leading line feed, BEL, DEL and the sequences C2 9B, EF BF
    // BF and EF BF BE all force quoting.
    const Case cases[] = {
        {"two\nlines\n", true},
        {"no line feed", false},
        {"\n", true},
        {"\n\n\n", true},
        {"\n\nx", true},
        {"tab\tinside\n", true},
        {"nel\xC2\x85\n", true},
        {"\xC2\xA0 no-break space\n\xEF\xBF\xBD replacement", true},
        {"two\r\nlines", false},
        {" lead\nx", false},
        {"\tlead\nx", false},
        {"\n  lead", false},
        {"x\n  indented later\n", true},
        {"bell\x07\n", false},
        {"del\x7f\n", false},
        {"c1\xC2\x9b\n", false},
        {"nonchar\xEF\xBF\xBF\n", false},
        {long_line + "\n" + long_line + "\n", true},
        {long_line + "\n" + long_line + "\r\n", false},
        {long_line + "\n" + long_line + "\xC2\x9b", false},
        {long_line + "\n" + long_line + "\xEF\xBF\xBE" + long_line, false},
        {long_line + "\n" + long_line + "\xC2\x85\xEF\xBF\xBD" + long_line, true},
        {long_line + ": no line feed", false},
    };
    // Each text is written with default options as the value of key k in a one-pair block mapping.
    for (const auto& c : cases) {
        std::string out = dump(Map({{S("k"), S(c.text)}}));
        // A literal result must begin with the "|" header right after the key; any other result is
        // taken as the quoted form.
        EXPECT_EQ(out.starts_with("k: |"), c.literal) << out;
        // What is taken back leaves no trace: the quoted form alone follows.
        if (!c.literal) {
            // None of these texts contains '|' itself, so any '|' in a rejected output could only
            // be a leftover of the abandoned literal header.
            EXPECT_EQ(out.find('|'), std::string::npos) << out;
        }
    }
}

// Quoting under three option sets: single quotes preferred, PyYAML-compatible resolving, and that
// same mode in flow style.
TEST(YamlWriter, QuotingStyles) {
    const auto single = with([](EmitOptions& o) { o.prefer_double_quotes = false; });
    const auto pyyaml = with([](EmitOptions& o) { o.resolver_mode = ResolverMode::PyYamlCompat; });
    const auto pyyaml_flow = with([](EmitOptions& o) {
        o.resolver_mode = ResolverMode::PyYamlCompat;
        o.flow_style = true;
    });
    struct Case {
        YamlValue value;
        EmitOptions options;
        std::string_view expected;
    };
    // Single quotes are used only where nothing needs escaping: a leading quote or a tab falls
    // back to double quotes, an inner apostrophe stays plain, and C2 9B is escaped as \x9b while
    // NEL stays raw by default. In PyYAML mode NEL becomes \N, U+2028 becomes \L and "=" is
    // quoted, while the default mode keeps U+2028 raw inside a literal block.
    const Case cases[] = {
        {S(""), {}, "\"\"\n"},
        {S(""), single, "''\n"},
        {S("-x"), {}, "\"-x\"\n"},
        {S("-x"), single, "'-x'\n"},
        {S("'a"), {}, "\"'a\"\n"},
        {S("'a"), single, "\"'a\"\n"},
        {S("x\ty"), single, "\"x\\ty\"\n"},
        {S("it's"), single, "it's\n"},
        {S("yes"), single, "'yes'\n"},
        {S("a\xC2\x85"
           "b"),
         single,
         "a\xC2\x85"
         "b\n"},
        {S("x\xC2\x9b"), single, "\"x\\x9b\"\n"},
        {Seq({S("a,b")}), {}, "- a,b\n"},
        {Seq({S("a,b"), S("c]"), S("{d"), S("e}"), S("[f")}), with([](EmitOptions& o) { o.flow_style = true; }),
         "[\"a,b\", \"c]\", \"{d\", \"e}\", \"[f\"]\n"},
        {Seq({S("a?b")}), with([](EmitOptions& o) { o.flow_style = true; }), "[a?b]\n"},
        // PyYAML splits flow plain scalars at "?" and breaks lines at NEL,
        // U+2028 and U+2029, so its mode quotes and escapes them.
        {Seq({S("a?b")}), pyyaml_flow, "[\"a?b\"]\n"},
        {Map({{S("k"), S("a\xC2\x85"
                         "b")}}),
         pyyaml, "k: \"a\\Nb\"\n"},
        {Map({{S("k"), S("a\xE2\x80\xA8"
                         "b\n")}}),
         pyyaml, "k: \"a\\Lb\\n\"\n"},
        {Map({{S("k"), S("a\xE2\x80\xA8"
                         "b\n")}}),
         {},
         "k: |\n  a\xE2\x80\xA8"
         "b\n"},
        {S("="), pyyaml, "\"=\"\n"},
    };
    // The expected text also serves as the failure label, because these rows have no names.
    for (const auto& c : cases) EXPECT_EQ(dump(c.value, c.options), c.expected) << c.expected;
}

// Folding at a width: flow collections break after a comma, quoted scalars break at single spaces,
// and keys never fold.
TEST(YamlWriter, FoldingAtWidth) {
    // Sets the width to w; flow selects flow style and single selects single quotes, and every
    // other option keeps its default.
    const auto width = [](std::uint32_t w, bool flow = false, bool single = false) {
        return with([=](EmitOptions& o) {
            o.width = w;
            o.flow_style = flow;
            o.prefer_double_quotes = !single;
        });
    };
    struct Case {
        YamlValue value;
        EmitOptions options;
        std::string_view expected;
    };
    // At width 10, "[1000," reaches column 6 and "[1000, 2000," reaches 12, so the break follows
    // "2000,"; at width 13 no comma reaches the width, since the last item has none. At width 20,
    // `k: "alpha beta gamma` is exactly 20 characters, so "delta" goes to the next line, three
    // columns in, under the quote.
    const Case cases[] = {
        // The break comes after the "," that brings the line to the width.
        {Seq({I(1000), I(2000), I(3000)}), width(10, true), "[1000, 2000,\n  3000]\n"},
        {Seq({I(1000), I(2000), I(3000)}), width(13, true), "[1000, 2000, 3000]\n"},
        {Map({{S("key"), Seq({I(1000), I(2000), I(3000)})}}), width(12, true), "{key: [1000,\n  2000, 3000]}\n"},
        // Continuation of a flow value under a block key: the line's own
        // indentation plus the step.
        {Map({{S("m"), Map({{S("k"), Seq({Map({{S("a"), I(1)}})})}, {S("l"), Seq({I(1), I(2)})}})}}), width(1),
         "m:\n  k:\n    - a: 1\n  l:\n    - 1\n    - 2\n"},
        // Quoted so that it can fold; continuation at the quote's column.
        {Map({{S("k"), S("alpha beta gamma delta epsilon")}}), width(20),
         "k: \"alpha beta gamma\n   delta epsilon\"\n"},
        {Map({{S("k"), S("alpha beta gamma delta epsilon")}}), width(20, false, true),
         "k: 'alpha beta gamma\n   delta epsilon'\n"},
        // Never folded inside a key, block or flow.
        {Map({{S("alpha beta gamma delta epsilon"), I(1)}}), width(20), "alpha beta gamma delta epsilon: 1\n"},
        {Map({{S("alpha beta gamma delta epsilon"), I(1)}}), width(20, true), "{alpha beta gamma delta epsilon: 1}\n"},
        {Map({{Seq({I(1000), I(2000), I(3000)}), I(1)}}), width(5), "[1000, 2000, 3000]: 1\n"},
        {Map({{Seq({I(1000), I(2000), I(3000)}), I(1)}}), width(5, true), "{[1000, 2000, 3000]: 1}\n"},
        // A string that fits stays plain; one without an inner single space
        // cannot fold and stays plain too.
        {Map({{S("k"), S("short one")}}), width(20), "k: short one\n"},
        {Map({{S("k"), S("abcdefghijklmnopqrstuvwxyz")}}), width(10), "k: abcdefghijklmnopqrstuvwxyz\n"},
        {Map({{S("k"), S("double  spaced  words")}}), width(10), "k: double  spaced  words\n"},
        // Pieces are never split; the top-level continuation is one space.
        {S("aaaaaaaaaaaa bbbbbbbbbbbb c"), width(10), "\"aaaaaaaaaaaa\n bbbbbbbbbbbb\n c\"\n"},
        // Escapes are measured escaped; a quoted string with its own reason
        // to be quoted folds as well.
        {Map({{S("k"), S("-a\tb cc dd")}}), width(8), "k: \"-a\\tb\n   cc dd\"\n"},
        // Widths count bytes.
        {Map({{S("k"), S("\xC3\xA9\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9\xC3\xA9")}}), width(12),
         "k: \"\xC3\xA9\xC3\xA9\xC3\xA9\n   \xC3\xA9\xC3\xA9\xC3\xA9\"\n"},
    };
    // The expected text is again the failure label.
    for (const auto& c : cases) EXPECT_EQ(dump(c.value, c.options), c.expected) << c.expected;
}

// Keys longer than 1024 characters take the explicit "? key" form in both block and flow mappings;
// a key of exactly 1024 characters is still written inline.
TEST(YamlWriter, LongKeysTakeTheExplicitForm) {
    std::string long_key(1025, 'k');
    std::string out = dump(Map({{S("a"), I(1)}, {S(long_key), I(2)}}));
    EXPECT_EQ(out, "a: 1\n? " + long_key + "\n: 2\n");
    std::string limit_key(1024, 'k');
    EXPECT_EQ(dump(Map({{S(limit_key), I(2)}})), limit_key + ": 2\n");
    // Counted in characters: 1024 two-byte characters still fit.
    std::string wide;
    // Each "é" is two bytes, so wide is 2048 bytes but 1024 characters, which shows the limit
    // counts characters, not bytes.
    for (int i = 0; i < 1024; ++i) wide += "\xC3\xA9";
    EXPECT_EQ(dump(Map({{S(wide), I(2)}})), wide + ": 2\n");
    // Flow mappings too, nested or not.
    EmitOptions flow;
    flow.flow_style = true;
    // The 1025-character key takes "? " inside flow as well, with a space before its ":"; the same
    // string used as a sequence item is written as it is.
    EXPECT_EQ(dump(Map({{S(long_key), I(1)}, {S("b"), Map({{S(limit_key), Seq({S(long_key)})}})}}), flow),
              "{? " + long_key + " : 1, b: {" + limit_key + ": [" + long_key + "]}}\n");
    // wide plus one "x" makes 1025 characters, one past the limit, so only that key turns
    // explicit, even inside a flow sequence.
    EXPECT_EQ(dump(Seq({Map({{S(wide + "x"), I(1)}, {S(wide), I(2)}})}), flow),
              "[{? " + wide + "x : 1, " + wide + ": 2}]\n");
}

// A tag that directly wraps another tag is refused in block and in flow style, whether it is at
// the root, an item, a key, or around a collection.
TEST(YamlWriter, RefusesATagAroundATag) {
    const YamlValue cases[] = {
        Tag("!a", Tag("!b", I(1))),
        Map({{S("k"), Seq({Tag("!a", Tag("!b", S("x")))})}}),
        Map({{Tag("!a", Tag("!b", S("k"))), I(1)}}),
        Seq({Tag("!a", Tag("!b", Seq({I(1)})))}),
    };
    for (const auto& value : cases) {
        // In block style the exact error message is checked; in flow style only the failure is.
        auto out = write_yaml_document(value, EmitOptions{});
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(out.error().message, "a tag cannot directly wrap another tag");
        auto flow = write_yaml_document(value, with([](EmitOptions& o) { o.flow_style = true; }));
        ASSERT_FALSE(flow.has_value());
    }
    // A tag on a collection that holds a tagged value is fine.
    EXPECT_EQ(dump(Tag("!a", Seq({Tag("!b", I(1))}))), "!a\n  - !b 1\n");
}

// Builds a chain of sequences 200000 deep and a chain of mappings 3000 deep, and checks that the
// writer finishes both with the right shape.
TEST(YamlWriter, DeepNestingDoesNotExhaustTheStack) {
    // Built by moving: initializer lists would copy the tree at every level.
    YamlValue deep = S("x");
    for (int i = 0; i < 200000; ++i) {
        std::vector<YamlValue> items;
        items.push_back(std::move(deep));
        deep = YamlValue::sequence(std::move(items));
    }
    std::string out = dump(deep, with([](EmitOptions& o) { o.flow_style = true; }));
    // Each flow level adds "[" and "]", and the innermost x plus the final line feed add two more:
    // 200000 * 2 + 2 = 400002 bytes.
    EXPECT_EQ(out.size(), 200000u * 2 + 2);
    YamlValue deep_map = I(1);
    for (int i = 0; i < 3000; ++i) {
        std::vector<MappingPair> pairs;
        pairs.push_back(MappingPair{S("k"), std::move(deep_map)});
        deep_map = YamlValue::mapping(std::move(pairs));
    }
    out = dump(deep_map);
    // Only the first two levels are compared; each nested key sits two columns deeper than the one
    // before.
    EXPECT_EQ(out.substr(0, 8), "k:\n  k:\n");
}

}  // namespace
}  // namespace ostrel
