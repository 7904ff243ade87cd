// What the writer produces must load back, under the same resolver mode, as
// the tree it was given: the decoder is the judge of every quoting, folding
// and layout decision.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "decode/decoder.hpp"
#include "encode/yaml_writer.hpp"
#include "value/debug_render.hpp"
#include "values.hpp"

namespace ostrel {
namespace {

using namespace ostrel::test;

constexpr ResolverMode kModes[] = {ResolverMode::Yaml12Core, ResolverMode::Yaml11, ResolverMode::PyYamlCompat};

// Option sets that change layout and quoting; each is tried in every mode.
std::vector<EmitOptions> option_variants() {
    // The bits of i choose indent 4 or 2, flow style and the quote preference. i % 3 cycles the
    // null style and indentless sequences, so the eight variants mix settings rather than covering
    // every combination.
    std::vector<EmitOptions> variants;
    for (int i = 0; i < 8; ++i) {
        EmitOptions o;
        o.indent = (i & 1) ? 4 : 2;
        o.flow_style = i & 2;
        o.prefer_double_quotes = !(i & 4);
        o.null_style = static_cast<NullStyle>(i % 3);
        o.indentless_sequences = i % 3 == 1;
        // Width is 8 for i = 3 and 7, 1 for i = 4, and 0 otherwise, which tries very narrow limits
        // against the longer strings.
        o.width = (i % 4 == 3) ? 8 : (i == 4 ? 1 : 0);
        // Only variant 5 writes an explicit document start, and only variant 6 an explicit end.
        o.explicit_start = i == 5;
        o.explicit_end = i == 6;
        variants.push_back(o);
    }
    return variants;
}

// Writes value in the given mode and decodes the text with the same mode. It requires exactly one
// document equal to value. timestamps is passed to the decoder and is off by default. An ASSERT
// failing here returns only from this helper, so the caller's loops keep running.
void expect_round_trip(const YamlValue& value, EmitOptions options, ResolverMode mode, bool timestamps = false) {
    options.resolver_mode = mode;
    auto text = write_yaml_document(value, options);
    ASSERT_TRUE(text.has_value()) << text.error().message;
    DecodeOptions decode;
    decode.mode = mode;
    decode.timestamps = timestamps;
    std::string_view yaml = text->view();
    auto decoded = decode_stream(yaml, decode);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message << "\n--- text:\n" << yaml;
    ASSERT_EQ(decoded->documents.size(), 1u) << yaml;
    // On a mismatch, prints the mode, the emitted text and debug renderings of both trees.
    EXPECT_TRUE(decoded->documents[0] == value) << "mode " << int(mode) << "\n--- text:\n"
                                                << yaml << "\n--- wanted:\n"
                                                << debug_render(value) << "\n--- got:\n"
                                                << debug_render(decoded->documents[0]);
}

// The strings sit near quoting and layout rules: null, bool and merge words, document markers,
// leading indicators, and numbers in several bases. They also cover base-60 and timestamp forms,
// leading, trailing and doubled blanks, line breaks and CRLF, control and non-printable
// characters, multibyte text and one long line.
std::vector<std::string> tricky_strings() {
    return {"",
            "plain",
            "yes",
            "No",
            "y",
            "n",
            "~",
            "null",
            "<<",
            "=",
            "...",
            "... x",
            "---",
            "--- x",
            "- x",
            "? x",
            ": x",
            "a: b",
            "a:",
            "a #b",
            "#x",
            "a#b",
            "a:b",
            "123",
            "1.5",
            "0x1F",
            "0o17",
            "0b101",
            "0123",
            "08",
            "1_000",
            "_1",
            "+1",
            ".5",
            "1e5",
            "1.0e5",
            "1:30",
            "190:20:30.15",
            ".inf",
            "-.inf",
            ".nan",
            "+.nan",
            "2001-12-14",
            "2001-12-14 21:59:43.10 -5",
            "2001-12-14t21:59:43z",
            "2001-12-14T21:59:43.",
            "it's",
            "'a",
            "\"a\"",
            "a\\b",
            "tab\there",
            " lead",
            "trail ",
            "a  b",
            "x\ny",
            "x\ny\n",
            "x\n\n",
            "\n",
            "\n\nx",
            " lead\nx",
            "cr\r\nlf",
            "bell\x07",
            "del\x7f",
            "nel\xC2\x85x",
            "ls\xE2\x80\xA8x",
            "\xEF\xBB\xBF" "bom",
            "nonchar\xEF\xBF\xBF",
            "c1\xC2\x9b",
            "\xC3\xA9t\xC3\xA9",
            "a,b",
            "[x]",
            "{x}",
            "a?b",
            "!tag",
            "&a",
            "*a",
            "|x",
            ">x",
            "%x",
            "@x",
            "`x",
            "alpha beta gamma delta epsilon zeta eta theta",
            "- - -",
            "x: [1, 2]"};
}

TEST(RoundTrip, StringsAsValuesKeysAndItems) {
    for (ResolverMode mode : kModes) {
        for (const EmitOptions& options : option_variants()) {
            for (const std::string& s : tricky_strings()) {
                // Each string is tried as a mapping value and a mapping key, as a sequence item,
                // as an item of a nested sequence, as a value in a nested mapping, and as the root
                // document.
                expect_round_trip(Map({{S("k"), S(s)}, {S(s), I(1)}}), options, mode);
                expect_round_trip(Seq({S(s), Seq({S(s)}), Map({{S("x"), S(s)}})}), options, mode);
                expect_round_trip(S(s), options, mode);
            }
        }
    }
}

// Runs 3000 rounds of strings made of 0 to 11 pieces drawn from indicators, blanks, breaks, digits
// and multibyte characters. Space and newline appear twice in the alphabet, so they are drawn more
// often.
TEST(RoundTrip, RandomStrings) {
    const std::string_view alphabet[] = {
        "a",  "b",  " ",  " ",  ":",  "#", "-", "?", ",",  "[",    "]",        "{",        "}",           "'",
        "\"", "\\", "\n", "\n", "\t", "0", "1", ".", "e",  "_",    "+",        "y",        "~",           "!",
        "&",  "*",  "|",  ">",  "%",  "@", "T", "Z", "\r", "\x01", "\xC3\xA9", "\xC2\x85", "\xE2\x80\xA8"};
    std::mt19937 rng(20240611);
    for (int round = 0; round < 3000; ++round) {
        std::string s;
        std::size_t length = rng() % 12;
        for (std::size_t i = 0; i < length; ++i) s += alphabet[rng() % std::size(alphabet)];
        // Each round picks one option variant and one mode at random, rather than looping over all
        // of them.
        EmitOptions options = option_variants()[rng() % 8];
        ResolverMode mode = kModes[rng() % 3];
        expect_round_trip(Map({{S(s), S(s)}, {S("k"), Seq({S(s)})}}), options, mode);
        // Stops at the first failing round, so one fault does not repeat thousands of times.
        if (HasFailure()) break;
    }
}

TEST(RoundTrip, NumbersAndScalars) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Floats include both zeros, a subnormal, huge values, infinities and 1/3, which needs every
    // digit kept to compare equal. Keys mix an int, a float, a bool, a sequence and a mapping.
    const YamlValue v = Map({
        // (-2^63 is left out: its text resolves as a big integer by design.)
        {S("ints"), Seq({I(0), I(-5), I(9223372036854775807), I(-9223372036854775807)})},
        {S("big"), Seq({Big("123456789012345678901234567890"), Big("-99999999999999999999")})},
        {S("floats"), Seq({F(0.0), F(-0.0), F(1.5), F(1e16), F(1.5e-7), F(1e300), F(5e-324),
                           F(std::numeric_limits<double>::infinity()), F(-std::numeric_limits<double>::infinity()),
                           F(1.0 / 3.0), F(100.0)})},
        {S("bools"), Seq({B(true), B(false)})},
        {S("nulls"), Seq({N(), Map({{S("a"), N()}}), Map({{N(), I(1)}})})},
        {I(1), S("int key")},
        {F(2.5), S("float key")},
        {B(false), S("bool key")},
        {Seq({I(1), S("a b")}), S("seq key")},
        {Map({{S("a"), Seq({})}}), S("map key")},
        {S("empty"), Seq({Seq({}), Map({})})},
    });
    for (ResolverMode mode : kModes) {
        for (const EmitOptions& options : option_variants()) expect_round_trip(v, options, mode);
    }
    // NaN never equals itself: check the text reads back as a NaN.
    for (ResolverMode mode : kModes) {
        EmitOptions options;
        options.resolver_mode = mode;
        auto text = write_yaml_document(Seq({F(nan)}), options);
        auto decoded = decode_stream(text->view(), DecodeOptions{mode});
        ASSERT_TRUE(decoded.has_value());
        EXPECT_TRUE(std::isnan(decoded->documents[0].items()[0].as_float()));
    }
}

// The table covers a tagged key, a verbatim tag holding a full URI, a tagged empty string and a
// tagged multi-line string.
TEST(RoundTrip, TaggedValuesAndKeys) {
    // Tagged scalars load back as tagged strings, so the table tags strings
    // and collections.
    const YamlValue v = Map({
        {S("a"), Tag("!t", S("v"))},
        {Tag("!k", S("key")), Tag("!seq", Seq({S("1"), Tag("!x", S("y"))}))},
        {S("m"), Tag("!map", Map({{S("b"), Tag("!e", S(""))}}))},
        {S("lit"), Tag("!lit", S("x\ny\n"))},
        {Tag("!<tag:example.com,2024:k>", S("k2")), Seq({Tag("!s", Seq({S("a")})), Tag("!m", Map({{S("z"), I(1)}}))})},
    });
    // Root tags are tried on a sequence, a mapping and a string with a line break, in every mode
    // and option set.
    for (ResolverMode mode : kModes) {
        for (const EmitOptions& options : option_variants()) {
            expect_round_trip(v, options, mode);
            expect_round_trip(Tag("!root", Seq({S("a")})), options, mode);
            expect_round_trip(Tag("!root", Map({{S("a"), S("b")}})), options, mode);
            expect_round_trip(Tag("!root", S("x\ny")), options, mode);
        }
    }
}

// Runs only under Yaml12Core, with the decoder's timestamps flag set through the helper's last
// argument. Under the YAML 1.2 rules used here, a plain date-like text is otherwise a string.
TEST(RoundTrip, DatesUnderYaml12WithTimestamps) {
    const YamlValue v = Map({{S("d"), Date(2001, 12, 14)},
                             {S("t"), YamlValue::timestamp(YamlDateTime{2001, 12, 14, 21, 59, 43, 100000, -300})}});
    for (const EmitOptions& options : option_variants()) {
        expect_round_trip(v, options, ResolverMode::Yaml12Core, true);
    }
}

}  // namespace
}  // namespace ostrel
