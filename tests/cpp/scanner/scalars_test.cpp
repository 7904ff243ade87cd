// Scalar texts: plain folding and stops, quoted escapes and folding, block
// scalar indentation and chomping, and every scalar-level error.
#include "golden_case.hpp"

namespace ostrel {
namespace {

using testing::golden_case_name;
using testing::GoldenCase;
using testing::GoldenEvents;

// Plain scalars fold as the renderings show: a break between two content lines becomes one space,
// blanks before a break are dropped, and each empty or blank-only line becomes a line feed,
// rendered as \n. Traced: "k: a\n  \n \t\n  b" has two blank lines between a and b, so the value
// is a\n\nb. A scalar also ends at " #", at a comment line or at a column-zero document marker,
// while indicator characters that open a later line stay text.
const GoldenCase kPlain[] = {
    {"folds_lines_and_drops_trailing_blanks", "a b  \n  c", "+STR P[a b c] -STR"},
    {"empty_line_becomes_line_feed", "k: a\n\n  b", "+STR +MAP KEY P[k] VAL P[a\\nb] END -STR"},
    {"blank_lines_count_as_empty", "k: a\n  \n \t\n  b", "+STR +MAP KEY P[k] VAL P[a\\n\\nb] END -STR"},
    {"ends_at_block_level", "k: a\nb: c", "+STR +MAP KEY P[k] VAL P[a] KEY P[b] VAL P[c] END -STR"},
    {"comment_ends_scalar", "k: a #c", "+STR +MAP KEY P[k] VAL P[a] END -STR"},
    {"hash_after_character_is_content", "k: a#c", "+STR +MAP KEY P[k] VAL P[a#c] END -STR"},
    {"colons_inside", "k: a::b", "+STR +MAP KEY P[k] VAL P[a::b] END -STR"},
    {"comment_line_ends_scalar", "a\n#c\n  b", "+STR P[a] P[b] -STR"},
    {"document_marker_ends_scalar", "a\n---\nb", "+STR P[a] +DOC P[b] -STR"},
    {"indicators_continue_scalar", "a\n- b\n! c\n& d\n* e\n' f\n\" g\n| h\n> i\n[ j\n{ k",
     "+STR P[a - b ! c & d * e ' f \" g | h > i [ j { k] -STR"},
    // "? " begins a continuation line as "- " does, wherever a plain scalar
    // may continue; only a line at or left of the block level ends it.
    {"question_mark_continues_sequence_item", "- a\n  ? c", "+STR +SEQ - P[a ? c] END -STR"},
    {"question_mark_continues_value", "k: a\n  ? c\n  - d", "+STR +MAP KEY P[k] VAL P[a ? c - d] END -STR"},
    {"question_mark_continues_root_scalar", "a\n? c\n?", "+STR P[a ? c ?] -STR"},
    {"question_mark_continues_explicit_key", "? a\n  ? c\n: d", "+STR +MAP ?KEY P[a ? c] VAL P[d] END -STR"},
    {"question_mark_at_block_level_is_a_key", "k: a\n? c", "+STR +MAP KEY P[k] VAL P[a] ?KEY P[c] END -STR"},
    {"question_mark_continues_flow_entry", "[a\n? c, d\n?]", "+STR +SEQ[] P[a ? c] , P[d ?] -SEQ -STR"},
    {"question_mark_continues_flow_key", "{a\n? c: d}", "+STR +MAP{} KEY P[a ? c] VAL P[d] -MAP -STR"},
    {"question_mark_continues_explicit_flow_key", "[? a\n? c: d]", "+STR +SEQ[] ?KEY P[a ? c] VAL P[d] -SEQ -STR"},
    {"question_mark_continuation_stays_one_line_key_in_flow_pair", "[a\n? c: d]",
     "ERROR the implicit key of a flow sequence pair must be on one line @0:1:1"},
    {"flow_bracket_ends_continuation", "[a\n[b]]", "ERROR missing ',' between flow collection entries @1:0:3"},
    {"flow_key_may_span_lines_in_mapping", "{a\n b: c}", "+STR +MAP{} KEY P[a b] VAL P[c] -MAP -STR"},
    {"tab_inside", "a\tb", "+STR P[a\\tb] -STR"},
};

const GoldenCase kQuoted[] = {
    {"doubled_single_quote", "'it''s'", "+STR S[it's] -STR"},
    {"single_empty_line", "'a\n\n  b'", "+STR S[a\\nb] -STR"},
    {"single_keeps_inner_blanks", "' a  \n  b '", "+STR S[ a b ] -STR"},
    {"backslash_is_plain_in_single", "'a\\n'", "+STR S[a\\\\n] -STR"},
    {"hex_and_unicode_escapes", "\"\\x41\\u00e9\\U0001F600\"", "+STR D[A\xC3\xA9\xF0\x9F\x98\x80] -STR"},
    {"all_single_character_escapes", "\"\\0\\a\\b\\t\\\t\\n\\v\\f\\r\\e\\ \\\"\\/\\\\\\N\\_\\L\\P\"",
     "+STR D[\\x00\\x07\\x08\\t\\t\\n\\x0B\\x0C\\r\\x1B \"/\\\\\xC2\x85\xC2\xA0\xE2\x80\xA8\xE2\x80\xA9] -STR"},
    {"escaped_break_joins", "\"a\\\n   b\"", "+STR D[ab] -STR"},
    {"escaped_break_then_empty_line", "\"a\\\n  \n  b\"", "+STR D[a\\nb] -STR"},
    {"escaped_blank_survives_folding", "\"a \\t\n b\"", "+STR D[a \\t b] -STR"},
    {"flow_has_no_indentation_check", "[ 'a\nb' ]", "+STR +SEQ[] S[a b] -SEQ -STR"},
    {"quoted_key_look_ahead_skips_spaces", "'a'  : b", "+STR +MAP KEY S[a] VAL P[b] END -STR"},
};

// Literal text keeps every break. Folded text joins lines with a space but keeps the breaks around
// a more-indented line, including one led by a tab. Clip keeps one final line feed even when the
// input has none ("|\n a" gives a\n), strip keeps none, and keep keeps every trailing break ("|+\n
// a\n\n" gives a\n\n). An indentation indicator adds to the parent level: under "k: " at column 0,
// |1 sets one column, so "  a" keeps one space. With no content line, clip yields empty text while
// keep counts the blank lines.
const GoldenCase kBlock[] = {
    {"literal", "|\n a\n b", "+STR L[a\\nb\\n] -STR"},
    {"folded", ">\n a\n b", "+STR F[a b\\n] -STR"},
    {"folded_empty_line", ">\n a\n\n b", "+STR F[a\\nb\\n] -STR"},
    {"folded_more_indented_line", ">\n a\n   b\n c", "+STR F[a\\n  b\\nc\\n] -STR"},
    {"folded_tab_line_is_more_indented", ">\n  a\n  \tb\n  c", "+STR F[a\\n\\tb\\nc\\n] -STR"},
    {"strip", "|-\n a\n\n", "+STR L[a] -STR"},
    {"keep", "|+\n a\n\n", "+STR L[a\\n\\n] -STR"},
    {"clip_without_final_break", "|\n a", "+STR L[a\\n] -STR"},
    {"strip_folded_trailing_lines", ">-\n a\n b\n\n\n", "+STR F[a b] -STR"},
    {"leading_empty_lines_kept", "|\n\n a", "+STR L[\\na\\n] -STR"},
    {"indentation_indicator_top_level", "|2\n   a", "+STR L[ a\\n] -STR"},
    {"indentation_indicator_relative", "k: |1\n  a", "+STR +MAP KEY P[k] VAL L[ a\\n] END -STR"},
    {"indicators_in_either_order_with_comment", "|9-  # c\n         a", "+STR L[a] -STR"},
    {"tab_content_line", "k: |\n  \t\nn: 1", "+STR +MAP KEY P[k] VAL L[\\t\\n] KEY P[n] VAL P[1] END -STR"},
    {"no_content_clip", "k: |\nn: 1", "+STR +MAP KEY P[k] VAL L[] KEY P[n] VAL P[1] END -STR"},
    {"no_content_keep_counts_blank_lines", "k: |+\n\n  \nn: 1",
     "+STR +MAP KEY P[k] VAL L[\\n\\n] KEY P[n] VAL P[1] END -STR"},
    {"no_content_at_end", "k: >\n\n", "+STR +MAP KEY P[k] VAL F[] END -STR"},
    {"no_content_blank_last_line_counts", "- |+\n   ", "+STR +SEQ - L[\\n] END -STR"},
    {"no_content_nothing_after_header", "- |+\n", "+STR +SEQ - L[] END -STR"},
    {"indented_marker_is_content", "|\n ---\n", "+STR L[---\\n] -STR"},
    {"marker_at_column_zero_ends", "|\n---\n", "+STR L[] +DOC -STR"},
};

// Each expected error ends in @line:column:offset, all zero-based. An unterminated quoted scalar,
// an out-of-range code point and an escape cut short point at the scalar's opening quote, as "k:
// 'a" does at 0:3:3. An unknown escape or a bad hex digit points at the offending character, shown
// whole even when it is multi-byte: in "\x4g" the g sits at offset 4. A document marker inside
// quotes is reported at the start of its own line, and a 0 after | is reported as unexpected
// content.
const GoldenCase kScalarErrors[] = {
    {"unterminated_single", "k: 'a", "ERROR unterminated single-quoted scalar @0:3:3"},
    {"unterminated_double", "k: \"a\n  b", "ERROR unterminated double-quoted scalar @0:3:3"},
    {"unterminated_escape", "\"a\\", "ERROR unterminated escape sequence @0:0:0"},
    {"unknown_escape", "\"\\q\"", "ERROR unknown escape character: '\\q' @0:2:2"},
    {"unknown_escape_multibyte", "\"\\\xC3\xA9\"", "ERROR unknown escape character: '\\\xC3\xA9' @0:2:2"},
    {"surrogate", "\"\\ud800\"", "ERROR invalid unicode code point: U+D800 @0:0:0"},
    {"beyond_unicode", "k: \"\\U00110000\"", "ERROR invalid unicode code point: U+110000 @0:3:3"},
    {"bad_hex_digit", "\"\\x4g\"", "ERROR invalid hex digit in unicode escape: 'g' @0:4:4"},
    {"bad_hex_digit_multibyte", "\"\\x\xC3\xA9\"", "ERROR invalid hex digit in unicode escape: '\xC3\xA9' @0:3:3"},
    {"incomplete_unicode_escape", "\"\\u00", "ERROR incomplete unicode escape @0:0:0"},
    {"marker_after_escaped_break", "\"a\\\n---\n\"",
     "ERROR a document marker cannot appear inside a quoted scalar @1:0:4"},
    {"marker_after_fold", "'a\n...\n'", "ERROR a document marker cannot appear inside a quoted scalar @1:0:3"},
    {"quoted_not_indented", "k: 'a\nb'",
     "ERROR a multi-line quoted scalar must be indented past its block context @1:0:6"},
    {"content_after_quoted", "a: \"b\" c", "ERROR unexpected content after quoted scalar @0:6:6"},
    {"zero_indentation_indicator", "|0", "ERROR unexpected content after block scalar indicator @0:1:1"},
    {"text_after_block_indicator", "| x", "ERROR unexpected content after block scalar indicator @0:2:2"},
    {"repeated_chomping_indicator", "|+-", "ERROR unexpected content after block scalar indicator @0:2:2"},
    {"block_header_comment_without_space", "|#c\n a", "ERROR a comment must be preceded by whitespace @0:1:1"},
    {"leading_empty_line_too_indented", "k: |\n\n   \n  a",
     "ERROR a leading empty line in a block scalar is indented more than the content @0:3:3"},
    {"tab_in_empty_block_scalar", "k: |\n\t\nn: 1", "ERROR a tab cannot be used for indentation @1:0:5"},
};

// Each table becomes one parameterized instantiation of GoldenEvents under its prefix, with one
// test per entry. Gtest needs every generated test name to be unique and made of letters, digits
// and underscores, and the first field of each entry has that form.
INSTANTIATE_TEST_SUITE_P(Plain, GoldenEvents, ::testing::ValuesIn(kPlain), golden_case_name);
INSTANTIATE_TEST_SUITE_P(Quoted, GoldenEvents, ::testing::ValuesIn(kQuoted), golden_case_name);
INSTANTIATE_TEST_SUITE_P(Block, GoldenEvents, ::testing::ValuesIn(kBlock), golden_case_name);
INSTANTIATE_TEST_SUITE_P(ScalarErrors, GoldenEvents, ::testing::ValuesIn(kScalarErrors), golden_case_name);

}  // namespace
}  // namespace ostrel
