// What scalars mean under each resolver mode, as one table of
// (mode, style, tag, text) -> rendering, plus the YAML 1.1 comparison used
// for warnings and the owned-result conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "resolver/resolver.hpp"
#include "value/debug_render.hpp"
#include "value/value.hpp"

namespace ostrel {
namespace {

// Short names keep each table row on one line.
constexpr ResolverMode Y12 = ResolverMode::Yaml12Core;
constexpr ResolverMode Y11 = ResolverMode::Yaml11;
constexpr ResolverMode PY = ResolverMode::PyYamlCompat;
constexpr ScalarStyle P = ScalarStyle::Plain;
constexpr ScalarStyle SQ = ScalarStyle::SingleQuoted;
constexpr ScalarStyle DQ = ScalarStyle::DoubleQuoted;
constexpr ScalarStyle LIT = ScalarStyle::Literal;

// Renders the owned result the way the value tree's debug form does, with
// the borrowing result's Merge shown as such.
std::string render(ResolverMode mode, ScalarStyle style, const char* tag, std::string_view text) {
    // A null tag becomes an empty optional, meaning no explicit tag at all.
    std::optional<std::string_view> t;
    if (tag) t = tag;
    // Both resolvers see the same input: the owned result decides the rendering, and the borrowed
    // one is read only to tell Merge apart, since the owned form reports a merge key as String.
    ResolvedScalar borrowed = resolve_scalar(mode, text, style, t);
    ScalarValue owned = resolve_scalar_owned(mode, text, style, t);
    std::string out;
    switch (owned.kind) {
        case ScalarKind::Null: return "Null";
        case ScalarKind::Bool: return owned.boolean ? "Bool(true)" : "Bool(false)";
        // BigInt shows the kept text, so a row reveals whether a sign or underscores survive, as
        // in "+12345678901234567890".
        case ScalarKind::Int: return "Int(" + std::to_string(owned.integer) + ")";
        case ScalarKind::BigInt: return "BigInt(" + std::string(owned.text.view()) + ")";
        case ScalarKind::Float:
            out = "Float(";
            // Floats use the value tree's debug form, which writes "1000.0", "inf", "-inf", "NaN"
            // and keeps the sign of zero, as "-0.0".
            append_debug_float(out, owned.floating);
            return out + ")";
        case ScalarKind::String:
            if (borrowed.kind == ResolvedKind::Merge) return "Merge";
            return "String";
    }
    return "?";
}

struct Case {
    ResolverMode mode;
    ScalarStyle style;
    const char* tag;
    std::string text;
    const char* expected;
};

std::string mode_name(ResolverMode m) { return m == Y12 ? "Yaml12Core" : m == Y11 ? "Yaml11" : "PyYamlCompat"; }

// Renders each row and compares; a failure names the mode, the style as a number, the tag or "-",
// and the text.
void check_table(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(render(c.mode, c.style, c.tag, c.text), c.expected)
            << mode_name(c.mode) << " style=" << static_cast<int>(c.style) << " tag=" << (c.tag ? c.tag : "-")
            << " text='" << c.text << "'";
    }
}

TEST(ResolveScalar, Yaml12CorePlain) {
    // YAML 1.2 core, plain, untagged. Null and bool words match only in all-lower, capitalised or
    // all-upper form, so "nULL" and "tRUE" stay strings; only the 0o and 0x prefixes count, so
    // "0b101", "0123", "1_000" and "1:30" stay strings. Overflow gives ±inf and underflow a zero
    // of the input's sign. Rounding: 9007199254740993 is 2^53+1, halfway between 2^53 and 2^53+2,
    // and ties to even give 2^53.
    check_table({
        {Y12, P, nullptr, "", "Null"},
        {Y12, P, nullptr, "~", "Null"},
        {Y12, P, nullptr, "null", "Null"},
        {Y12, P, nullptr, "NULL", "Null"},
        {Y12, P, nullptr, "nULL", "String"},
        {Y12, P, nullptr, "<<", "Merge"},
        {Y12, P, nullptr, "True", "Bool(true)"},
        {Y12, P, nullptr, "FALSE", "Bool(false)"},
        {Y12, P, nullptr, "tRUE", "String"},
        {Y12, P, nullptr, "yes", "String"},
        {Y12, P, nullptr, "on", "String"},
        {Y12, P, nullptr, "y", "String"},
        {Y12, P, nullptr, "0o17", "Int(15)"},
        {Y12, P, nullptr, "0x1F", "Int(31)"},
        {Y12, P, nullptr, "0X1f", "Int(31)"},
        {Y12, P, nullptr, "-0x1F", "Int(-31)"},
        {Y12, P, nullptr, "+1", "Int(1)"},
        {Y12, P, nullptr, "-0", "Int(0)"},
        {Y12, P, nullptr, "+0", "Int(0)"},
        {Y12, P, nullptr, "0123", "String"},
        {Y12, P, nullptr, "1_000", "String"},
        {Y12, P, nullptr, "0b101", "String"},
        {Y12, P, nullptr, "0x", "String"},
        {Y12, P, nullptr, "0o8", "String"},
        {Y12, P, nullptr, "0x-1", "String"},
        {Y12, P, nullptr, "+-1", "String"},
        {Y12, P, nullptr, "+", "String"},
        {Y12, P, nullptr, "-", "String"},
        {Y12, P, nullptr, " 1", "String"},
        {Y12, P, nullptr, "1 ", "String"},
        {Y12, P, nullptr, "1:30", "String"},
        {Y12, P, nullptr, "12", "Int(12)"},
        // The int64 boundary: the magnitude must fit before negation.
        {Y12, P, nullptr, "9223372036854775807", "Int(9223372036854775807)"},
        {Y12, P, nullptr, "-9223372036854775807", "Int(-9223372036854775807)"},
        {Y12, P, nullptr, "9223372036854775808", "BigInt(9223372036854775808)"},
        {Y12, P, nullptr, "-9223372036854775808", "BigInt(-9223372036854775808)"},
        {Y12, P, nullptr, "0x7FFFFFFFFFFFFFFF", "Int(9223372036854775807)"},
        {Y12, P, nullptr, "0x8000000000000000", "BigInt(9223372036854775808)"},
        {Y12, P, nullptr, "-0o1000000000000000000000", "BigInt(-9223372036854775808)"},
        {Y12, P, nullptr, "+12345678901234567890", "BigInt(+12345678901234567890)"},
        {Y12, P, nullptr, "00000000000000000000001", "String"},
        // Floats.
        {Y12, P, nullptr, "1e3", "Float(1000.0)"},
        {Y12, P, nullptr, "1e5", "Float(100000.0)"},
        {Y12, P, nullptr, "1.", "Float(1.0)"},
        {Y12, P, nullptr, ".5", "Float(0.5)"},
        {Y12, P, nullptr, "-.5", "Float(-0.5)"},
        {Y12, P, nullptr, "+1.5E-3", "Float(0.0015)"},
        {Y12, P, nullptr, "+.inf", "Float(inf)"},
        {Y12, P, nullptr, "-.Inf", "Float(-inf)"},
        {Y12, P, nullptr, ".NaN", "Float(NaN)"},
        {Y12, P, nullptr, "+.nan", "String"},
        {Y12, P, nullptr, ".INf", "String"},
        {Y12, P, nullptr, "inf", "String"},
        {Y12, P, nullptr, "-infinity", "String"},
        {Y12, P, nullptr, "nan.", "String"},
        {Y12, P, nullptr, ".", "String"},
        {Y12, P, nullptr, "1.5e", "String"},
        {Y12, P, nullptr, "1e+", "String"},
        {Y12, P, nullptr, "1.2.3", "String"},
        {Y12, P, nullptr, "1_0.5", "String"},
        {Y12, P, nullptr, "0x1p3", "String"},
        {Y12, P, nullptr, "1e400", "Float(inf)"},
        {Y12, P, nullptr, "-1e400", "Float(-inf)"},
        {Y12, P, nullptr, "1e-400", "Float(0.0)"},
        {Y12, P, nullptr, "-1e-400", "Float(-0.0)"},
        {Y12, P, nullptr, "0e99999999999999999999", "Float(0.0)"},
        {Y12, P, nullptr, "0.000001e99999999999999999999", "Float(inf)"},
        {Y12, P, nullptr, "100000e-99999999999999999999", "Float(0.0)"},
        // Correct rounding: ties to even, one digit past the halfway point rounds up.
        {Y12, P, nullptr, "9007199254740993.0", "Float(9007199254740992.0)"},
        {Y12, P, nullptr, "1.00000000000000011102230246251565404236316680908203125", "Float(1.0)"},
        {Y12, P, nullptr, "1.00000000000000011102230246251565404236316680908203126", "Float(1.0000000000000002)"},
        {Y12, P, nullptr, "2.2250738585072011e-308", "Float(2.225073858507201e-308)"},
        {Y12, P, nullptr, "4.9406564584124654e-324", "Float(5e-324)"},
        {Y12, P, nullptr, "0.1", "Float(0.1)"},
        {Y12, P, nullptr, "1.7976931348623157e308", "Float(1.7976931348623157e308)"},
        {Y12, P, nullptr, "1.7976931348623159e308", "Float(inf)"},
    });
}

// A quoted or block scalar with no tag is always String here, even empty text that plain style
// reads as Null. A tag spelled "!!x" or "tag:yaml.org,2002:x" picks the type, but the mode still
// decides which text that type accepts: "0b11" under !!int is Int(3) only for Yaml11, and "yes"
// under !!bool is Bool only for Yaml11. Text a tag cannot read stays String. !!merge yields Merge
// only outside Yaml12Core. Unknown tags, the verbatim "!<...>" form, bare "!" and "!!", and the
// prefix with no name all leave the text a string.
TEST(ResolveScalar, StylesAndExplicitTags) {
    // The full URI spelling of the int tag, to check it matches as "!!int" does.
    const char* core_int = "tag:yaml.org,2002:int";
    check_table({
        {Y12, SQ, nullptr, "123", "String"},
        {Y11, DQ, nullptr, "yes", "String"},
        {PY, LIT, nullptr, "", "String"},
        {Y12, SQ, nullptr, "", "String"},
        {Y12, SQ, "!!int", "123", "Int(123)"},
        {Y12, DQ, core_int, "123", "Int(123)"},
        {Y11, SQ, core_int, "1_000", "Int(1000)"},
        {Y12, P, "!!int", "1.5", "String"},
        {Y12, P, "!!int", "0b11", "String"},
        {Y11, P, "!!int", "0b11", "Int(3)"},
        {Y11, P, "!!int", "1:30", "Int(90)"},
        {Y12, P, "!!int", "99999999999999999999", "BigInt(99999999999999999999)"},
        {Y12, P, "!!float", "1", "Float(1.0)"},
        {Y12, P, "!!float", "inf", "Float(inf)"},
        {Y12, P, "!!float", "-Infinity", "Float(-inf)"},
        {Y12, P, "tag:yaml.org,2002:float", ".5", "Float(0.5)"},
        {Y12, P, "!!float", "1_000.5", "String"},
        {Y11, P, "!!float", "1_000.5", "Float(1000.5)"},
        {Y11, P, "!!float", "1:30", "Float(90.0)"},
        {PY, P, "!!float", "1e5", "Float(100000.0)"},
        {Y12, P, "!!bool", "yes", "String"},
        {Y12, P, "!!bool", "True", "Bool(true)"},
        {Y11, P, "!!bool", "yes", "Bool(true)"},
        {Y11, P, "!!bool", "y", "Bool(true)"},
        {PY, P, "!!bool", "y", "String"},
        {Y12, P, "!!null", "x", "String"},
        {Y12, P, "!!null", "", "Null"},
        {Y11, SQ, "!!null", "~", "Null"},
        {Y12, P, "!!merge", "foo", "String"},
        {Y11, P, "!!merge", "foo", "Merge"},
        {PY, P, "tag:yaml.org,2002:merge", "x", "Merge"},
        // Other tags: the text stays a string whatever it looks like.
        {Y12, P, "!!str", "123", "String"},
        {Y12, P, "!!timestamp", "2001-12-14", "String"},
        {Y12, P, "!x", "123", "String"},
        {Y12, P, "!<tag:yaml.org,2002:int>", "123", "String"},
        {Y12, P, "!", "true", "String"},
        {Y12, P, "!!", "1", "String"},
        {Y12, P, "tag:yaml.org,2002:", "1", "String"},
    });
}

// YAML 1.1 against the PyYAML-compatible mode. Only Yaml11 reads the single letters y, Y, n, N as
// booleans; only Yaml11 accepts a leading underscore, as in "_1". Base 60: 190:20:30 = 190*3600 +
// 20*60 + 30 = 685230; every part after the first must be below 60 with no leading zero on the
// first, and results that overflow int64 stay String rather than becoming BigInt. Decimal BigInts
// keep their underscores in the text, while based and octal ones come back converted to decimal.
TEST(ResolveScalar, Yaml11AndPyYamlCompat) {
    // 70 binary ones, which is 2^70-1 = 1180591620717411303423, past int64.
    const std::string seventy_ones = "0b" + std::string(70, '1');
    check_table({
        {Y11, P, nullptr, "y", "Bool(true)"},
        {Y11, P, nullptr, "Y", "Bool(true)"},
        {Y11, P, nullptr, "n", "Bool(false)"},
        {Y11, P, nullptr, "N", "Bool(false)"},
        {PY, P, nullptr, "y", "String"},
        {PY, P, nullptr, "n", "String"},
        {Y11, P, nullptr, "yes", "Bool(true)"},
        {PY, P, nullptr, "yes", "Bool(true)"},
        {PY, P, nullptr, "on", "Bool(true)"},
        {Y11, P, nullptr, "OFF", "Bool(false)"},
        {Y11, P, nullptr, "oFF", "String"},
        {Y11, P, nullptr, "NULL", "Null"},
        {Y11, P, nullptr, "<<", "Merge"},
        {Y11, P, nullptr, "0b1010", "Int(10)"},
        {Y11, P, nullptr, "-0b11", "Int(-3)"},
        {Y11, P, nullptr, "017", "Int(15)"},
        {Y11, P, nullptr, "0777", "Int(511)"},
        {Y11, P, nullptr, "08", "String"},
        {Y11, P, nullptr, "0", "Int(0)"},
        {Y11, P, nullptr, "-0", "Int(0)"},
        {Y11, P, nullptr, "0o17", "String"},
        {Y11, P, nullptr, "0x_1F", "Int(31)"},
        {Y11, P, nullptr, "1_000", "Int(1000)"},
        {PY, P, nullptr, "1_000", "Int(1000)"},
        {Y11, P, nullptr, "1__0", "Int(10)"},
        {Y11, P, nullptr, "_1", "Int(1)"},
        {PY, P, nullptr, "_1", "String"},
        {Y11, P, nullptr, "+_1", "Int(1)"},
        {PY, P, nullptr, "+_1", "String"},
        {Y11, P, nullptr, "_", "String"},
        {Y11, P, nullptr, "__", "String"},
        {Y11, P, nullptr, "0x", "String"},
        {Y11, P, nullptr, "0b2", "String"},
        // Base 60.
        {Y11, P, nullptr, "190:20:30", "Int(685230)"},
        {Y11, P, nullptr, "-1:30", "Int(-90)"},
        {Y11, P, nullptr, "1:5", "Int(65)"},
        {Y11, P, nullptr, "1:60", "String"},
        {Y11, P, nullptr, "01:30", "String"},
        {Y11, P, nullptr, "1::30", "String"},
        {Y11, P, nullptr, "1:030", "String"},
        {Y11, P, nullptr, "9223372036854775807:00", "String"},
        {Y11, P, nullptr, "99999999999999999999:30", "String"},
        {Y11, P, nullptr, "190:20:30.15", "Float(685230.15)"},
        {PY, P, nullptr, "1:30.5", "Float(90.5)"},
        {Y11, P, nullptr, "-1:30.5", "Float(-90.5)"},
        {Y11, P, nullptr, "1:30.5:2", "String"},
        {Y11, P, nullptr, "1:60.5", "String"},
        // Floats: PyYAML wants a "." and a signed exponent.
        {Y11, P, nullptr, "1e5", "Float(100000.0)"},
        {PY, P, nullptr, "1e5", "String"},
        {PY, P, nullptr, "1.0e5", "String"},
        {PY, P, nullptr, "1.0e+5", "Float(100000.0)"},
        {PY, P, nullptr, "1.0E-5", "Float(1e-5)"},
        {PY, P, nullptr, "1.0e", "String"},
        {Y11, P, nullptr, "1_0.5", "Float(10.5)"},
        {PY, P, nullptr, "1_0.5", "Float(10.5)"},
        {Y11, P, nullptr, "1.5", "Float(1.5)"},
        {PY, P, nullptr, "1.5", "Float(1.5)"},
        {PY, P, nullptr, "1.", "Float(1.0)"},
        {Y11, P, nullptr, "-.inf", "Float(-inf)"},
        {PY, P, nullptr, ".nan", "Float(NaN)"},
        {Y11, P, nullptr, "._5", "Float(0.5)"},
        // Big integers.
        {Y11, P, nullptr, "9223372036854775807", "Int(9223372036854775807)"},
        {Y11, P, nullptr, "9223372036854775808", "BigInt(9223372036854775808)"},
        {Y11, P, nullptr, "-9223372036854775808", "BigInt(-9223372036854775808)"},
        {Y11, P, nullptr, "99999999999999999999", "BigInt(99999999999999999999)"},
        {Y11, P, nullptr, seventy_ones, "BigInt(1180591620717411303423)"},
        {Y11, P, nullptr, "0x1_0000_0000_0000_0000", "BigInt(18446744073709551616)"},
        {Y11, P, nullptr, "0123456701234567012345670", "BigInt(770996035962450594744)"},
        {Y11, P, nullptr, "1_000_000_000_000_000_000_000", "BigInt(1_000_000_000_000_000_000_000)"},
        {PY, P, nullptr, "-1_000_000_000_000_000_000_000", "BigInt(-1_000_000_000_000_000_000_000)"},
    });
}

// The owned result copies the text away from the input buffer, reads "<<" as a String with that
// text, keeps a BigInt's text as written with its plus sign, and converts a binary Yaml11 literal
// to Int(5).
TEST(ResolveScalar, OwnedResultCopiesTextAndReadsMergeAsString) {
    std::string input = "hello";
    ScalarValue s = resolve_scalar_owned(Y12, input, P, std::nullopt);
    EXPECT_EQ(s.kind, ScalarKind::String);
    EXPECT_TRUE(s.text.owned());
    EXPECT_NE(s.text.data(), input.data());
    EXPECT_EQ(s.text, "hello");

    ScalarValue merge = resolve_scalar_owned(Y11, "<<", P, std::nullopt);
    EXPECT_EQ(merge.kind, ScalarKind::String);
    EXPECT_EQ(merge.text, "<<");

    ScalarValue b = resolve_scalar_owned(Y11, "0b101", P, std::nullopt);
    EXPECT_EQ(b.kind, ScalarKind::Int);
    EXPECT_EQ(b.integer, 5);

    ScalarValue big = resolve_scalar_owned(Y12, "+12345678901234567890", P, std::nullopt);
    EXPECT_EQ(big.kind, ScalarKind::BigInt);
    EXPECT_TRUE(big.text.owned());
    EXPECT_EQ(big.text, "+12345678901234567890");

    ScalarValue nan = resolve_scalar_owned(Y12, ".nan", P, std::nullopt);
    ASSERT_EQ(nan.kind, ScalarKind::Float);
    EXPECT_TRUE(std::isnan(nan.floating));
    // The sign bit is clear, so ".nan" gives a positive NaN.
    EXPECT_FALSE(std::signbit(nan.floating));
}

// A core tag name is what follows "!!" or "tag:yaml.org,2002:"; a local "!int", an empty name, or
// the prefix without its colon give nullopt.
TEST(ResolveScalar, CoreTagNames) {
    EXPECT_EQ(core_tag_name("!!int"), "int");
    EXPECT_EQ(core_tag_name("tag:yaml.org,2002:float"), "float");
    EXPECT_EQ(core_tag_name("!int"), std::nullopt);
    EXPECT_EQ(core_tag_name("!!"), std::nullopt);
    EXPECT_EQ(core_tag_name("tag:yaml.org,2002"), std::nullopt);
}

// The pair names the type under the row's mode first and the YAML 1.2 core type second, and
// nullopt comes back whenever the two agree: "12" is int both ways, "1e5" float both ways, "<<"
// merge both ways, and base-60 text too large for int64 is a string both ways. Yaml12Core mode,
// quoted styles, and PyYAML's plain "y" also agree and give nullopt.
TEST(CompareYaml11Resolution, NamesTheTwoTypesOnlyWhenTheyDiffer) {
    using Names = std::optional<std::pair<std::string_view, std::string_view>>;
    struct Row {
        ResolverMode mode;
        ScalarStyle style;
        const char* tag;
        const char* text;
        Names expected;
    };
    const Row rows[] = {
        {Y11, P, nullptr, "yes", Names{{"bool", "str"}}},
        {Y11, P, nullptr, "0777", Names{{"int", "str"}}},
        {Y11, P, nullptr, "1:30", Names{{"int", "str"}}},
        {Y11, P, nullptr, "1_000", Names{{"int", "str"}}},
        {Y11, P, nullptr, "99999999999999999999:30", std::nullopt},
        {Y11, P, nullptr, "0b101", Names{{"int", "str"}}},
        {Y11, P, nullptr, "1:30.5", Names{{"float", "str"}}},
        {Y11, P, "!!merge", "x", Names{{"merge", "str"}}},
        {PY, P, nullptr, "on", Names{{"bool", "str"}}},
        {PY, P, nullptr, "y", std::nullopt},
        {Y11, P, nullptr, "abc", std::nullopt},
        {Y11, P, nullptr, "1.0", std::nullopt},
        {Y11, P, nullptr, "12", std::nullopt},
        {Y11, P, nullptr, "1e5", std::nullopt},
        {Y11, P, nullptr, "<<", std::nullopt},
        {Y11, P, nullptr, "99999999999999999999", std::nullopt},
        {Y11, SQ, nullptr, "yes", std::nullopt},
        {Y12, P, nullptr, "yes", std::nullopt},
    };
    for (const Row& r : rows) {
        // As in `render`, a null tag means no explicit tag.
        std::optional<std::string_view> tag;
        if (r.tag) tag = r.tag;
        EXPECT_EQ(compare_yaml11_resolution(r.mode, r.text, r.style, tag), r.expected) << r.text;
    }
}

}  // namespace
}  // namespace ostrel
