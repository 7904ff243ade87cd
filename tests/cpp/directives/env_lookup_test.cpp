/*
 * Tests evaluate_env_var_text, which splits a directive's text into a variable name and optional
 * default words and asks an EnvReader for that name. It also tests the two readers: the plain
 * process-environment lookup and a snapshot taken at its first lookup. The table test passes a
 * recording reader, so it can also check that no name holding NUL or '=' ever reaches a reader.
 * The Unicode test builds each separator with a small UTF-8 encoder. The process tests set and
 * unset real variables, so they change global state while they run.
 */
#include "directives/env_lookup.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace ostrel {
namespace {

TEST(EnvLookup, WordsDefaultsAndValues) {
    // The values include an empty string, a blank one and BAD; the rows show that empty and blank
    // values come back as found, while BAD counts as missing, so its default applies.
    const std::map<std::string, std::string> env = {
        {"SET", "value"}, {"EMPTY", ""}, {"BLANK", "  "}, {"BOOL", "true"}, {"BAD", "\xff\xfe"}, {"A", "B=C"},
    };
    // Every name the evaluator hands to the reader, kept so the loop after the table can check
    // that none holds NUL or '='.
    std::vector<std::string> asked;
    EnvReader read = [&](const std::string& name) -> std::optional<std::string> {
        asked.push_back(name);
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    struct Row {
        std::string text;
        std::optional<std::string> value;  // nothing: missing
    };
    // Each row traces one text: the text is trimmed, the first word is the name, and the remaining
    // words are joined by single spaces into a default used only on a miss; e.g. 'UNSET a  \t b\n'
    // gives 'a b'. An empty or all-white text gives the empty string, and a name holding NUL or
    // '=' counts as missing.
    const Row rows[] = {
        {"SET", "value"},
        {"SET default words", "value"},
        {"  SET\t", "value"},
        {"EMPTY default", ""},
        {"BLANK", "  "},
        {"BOOL", "true"},
        {"UNSET", std::nullopt},
        {"UNSET 5", "5"},
        {"UNSET a  \t b\n", "a b"},
        {"UNSET\xC2\xA0"
         "nbsp",
         "nbsp"},                                    // U+00A0 separates
        {"UNSET\xE3\x80\x80x\xE2\x80\x83y", "x y"},  // U+3000, U+2003
        {"UNSET\xE2\x80\x8Bzw", std::nullopt},       // U+200B is not white space
        {"BAD", std::nullopt},
        {"BAD fallback", "fallback"},
        {"", ""},
        {" \t\xE2\x80\xA8 ", ""},
        {std::string("A\0B", 3), std::nullopt},
        {"A=B", std::nullopt},
        {"A=B dflt", "dflt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EnvVarValue result = evaluate_env_var_text(row.text, read);
        EXPECT_EQ(result.value, row.value);
    }
    // The set is built with an explicit length of 2 so that the NUL byte is part of it; a plain
    // literal would end at the NUL.
    for (const std::string& name : asked) EXPECT_EQ(name.find_first_of(std::string_view("\0=", 2)), std::string::npos);
    EXPECT_EQ(evaluate_env_var_text("UNSET", read).name, "UNSET");
    // An all-white text yields an empty name as well as an empty value.
    EXPECT_EQ(evaluate_env_var_text("  ", read).name, "");
}

TEST(EnvLookup, EveryUnicodeWhiteSpaceSeparates) {
    const char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                               0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                               0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    // Pins the count, so adding or dropping an entry fails the build.
    static_assert(std::size(spaces) == 25);
    // Encodes at most three bytes, which is enough for every code point used here, since all are
    // below 0x10000.
    auto utf8 = [](char32_t cp) {
        std::string out;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        return out;
    };
    EnvReader none = [](const std::string&) { return std::nullopt; };
    for (char32_t cp : spaces) {
        EXPECT_EQ(evaluate_env_var_text("UNSET" + utf8(cp) + "d", none).value, "d")
            << std::hex << static_cast<std::uint32_t>(cp);
    }
    // These code points stay part of the name, so the lookup misses and there is no default to
    // fall back on.
    for (char32_t cp : {char32_t(0x180E), char32_t(0x200B), char32_t(0xFEFF), char32_t(0x1C)}) {
        EXPECT_EQ(evaluate_env_var_text("UNSET" + utf8(cp) + "d", none).value, std::nullopt)
            << std::hex << static_cast<std::uint32_t>(cp);
    }
}

// The process environment, where the C lookup itself would answer for names
// no variable can have.
TEST(EnvLookup, ProcessEnvironment) {
    ::setenv("OSTREL_TEST_VAR", "from env", 1);
    ::setenv("OSTREL_TEST_A", "B=C", 1);
    EXPECT_EQ(evaluate_env_var_text("OSTREL_TEST_VAR default").value, "from env");
    // The length of 17 keeps both the NUL and the x, so the name is refused rather than cut at the
    // NUL and found.
    EXPECT_EQ(evaluate_env_var_text(std::string("OSTREL_TEST_VAR\0x", 17)).value, std::nullopt);
    // The raw reader gives the text as is to the C lookup; the evaluator refuses such a name
    // itself, as the next line shows.
    EXPECT_EQ(read_process_env("OSTREL_TEST_A=B"), "C");  // what glibc answers
    EXPECT_EQ(evaluate_env_var_text("OSTREL_TEST_A=B").value, std::nullopt);
    ::unsetenv("OSTREL_TEST_VAR");
    ::unsetenv("OSTREL_TEST_A");
    // After unsetenv the same name reads as missing, so each evaluation without a reader asks the
    // process afresh.
    EXPECT_EQ(evaluate_env_var_text("OSTREL_TEST_VAR").value, std::nullopt);
}

// The snapshot answers as the environment stood at its first lookup.
TEST(EnvLookup, EnvironmentSnapshot) {
    ::setenv("OSTREL_TEST_SNAP", "first", 1);
    ::setenv("OSTREL_TEST_A", "B=C", 1);
    ::setenv("OSTREL_TEST_EMPTY", "", 1);
    // All three variables are set before the reader's first lookup, which is when the snapshot is
    // taken.
    EnvReader read = environment_snapshot_reader();
    EXPECT_EQ(read("OSTREL_TEST_SNAP"), "first");
    EXPECT_EQ(read("OSTREL_TEST_EMPTY"), "");
    EXPECT_EQ(read("OSTREL_TEST_A"), "B=C");
    // Unlike the raw lookup, the snapshot does not match a name holding '=' against an entry's
    // prefix.
    EXPECT_EQ(read("OSTREL_TEST_A=B"), std::nullopt);
    EXPECT_EQ(read("OSTREL_TEST_NOT_SET"), std::nullopt);
    ::setenv("OSTREL_TEST_SNAP", "second", 1);
    EXPECT_EQ(read("OSTREL_TEST_SNAP"), "first");
    // A fresh reader takes its own snapshot and so sees the change.
    EXPECT_EQ(environment_snapshot_reader()("OSTREL_TEST_SNAP"), "second");
    ::unsetenv("OSTREL_TEST_SNAP");
    ::unsetenv("OSTREL_TEST_A");
    ::unsetenv("OSTREL_TEST_EMPTY");
}

}  // namespace
}  // namespace ostrel
