// Token level: block and flow structure, implicit keys, indicators,
// documents and directives, and every token-level error at its position.
#include "golden_case.hpp"

namespace ostrel {
namespace {

using testing::golden_case_name;
using testing::GoldenCase;
using testing::GoldenEvents;

// Block renderings: +MAP and +SEQ open block collections and END closes them, KEY and ?KEY mark
// implicit and explicit keys, VAL marks a value and - a sequence entry. +DOC and -DOC follow the
// --- and ... markers, and directives keep their text along with any comment. An indentless
// sequence under a key emits its - entries with no +SEQ or END around them, while an indented one
// gets both. The scanner also passes some shapes that the decoders refuse, such as a second colon
// on a value line, which shows up as a second +MAP.
const GoldenCase kBlockStructure[] = {
    {"document_start_then_scalar", "--- text", "+STR +DOC P[text] -STR"},
    {"indentless_sequence", "key:\n- a\n- b\nnext: 1",
     "+STR +MAP KEY P[key] VAL - P[a] - P[b] KEY P[next] VAL P[1] END -STR"},
    {"nested_sequence_in_mapping", "a:\n  - b\n  - c", "+STR +MAP KEY P[a] VAL +SEQ - P[b] - P[c] END END -STR"},
    {"sequence_closes_before_mapping", "- a\nb: 1", "+STR +SEQ - P[a] END +MAP KEY P[b] VAL P[1] END -STR"},
    {"empty_key", ": v", "+STR +MAP VAL P[v] END -STR"},
    {"explicit_key", "? a\n: b", "+STR +MAP ?KEY P[a] VAL P[b] END -STR"},
    {"explicit_keys_without_values", "? a\n? b\n", "+STR +MAP ?KEY P[a] ?KEY P[b] END -STR"},
    {"compact_nested_sequence", "- - a\n  - b\n- c", "+STR +SEQ - +SEQ - P[a] - P[b] END - P[c] END -STR"},
    {"mapping_in_sequence", "- a: 1\n  b: 2", "+STR +SEQ - +MAP KEY P[a] VAL P[1] KEY P[b] VAL P[2] END END -STR"},
    {"flow_collection_as_key", "[a]: b", "+STR +MAP KEY +SEQ[] P[a] -SEQ VAL P[b] END -STR"},
    {"alias_as_key", "*a : b", "+STR +MAP KEY *a VAL P[b] END -STR"},
    {"tagged_key", "!t a: b", "+STR +MAP KEY !t P[a] VAL P[b] END -STR"},
    {"quoted_key_on_later_line_is_not_a_key", "\"a\"\n: b", "+STR D[a] +MAP VAL P[b] END -STR"},
    // The look-ahead path leaves no key allowed behind: the decoder rejects
    // the second mapping start.
    {"second_colon_on_value_line", "a: b: c", "+STR +MAP KEY P[a] VAL P[b] +MAP VAL P[c] END END -STR"},
    // A key that begins with a property or a flow collection leaves its
    // line in the same state: the decoders refuse what follows alike.
    {"second_colon_after_anchored_key", "&y a: b: c", "+STR +MAP KEY &y P[a] VAL P[b] +MAP VAL P[c] END END -STR"},
    {"second_colon_after_flow_key", "[a]: b: c",
     "+STR +MAP KEY +SEQ[] P[a] -SEQ VAL P[b] +MAP VAL P[c] END END -STR"},
    // A multi-line scalar ending left of its start is the value of an
    // earlier level, not a key.
    {"multi_line_scalar_before_value_indicator", "a:\n  b\n: c", "+STR +MAP KEY P[a] VAL P[b] VAL P[c] END -STR"},
    {"documents", "a\n---\nb\n...\n--- c", "+STR P[a] +DOC P[b] -DOC +DOC P[c] -STR"},
    {"document_end_with_comment", "... # c", "+STR -DOC -STR"},
    {"directives", "%YAML 1.2 # c\n%TAG ! x\n---", "+STR %YAML 1.2 # c %TAG ! x +DOC -STR"},
    {"directive_after_document_end", "a\n...\n%YAML 1.2\n---", "+STR P[a] -DOC %YAML 1.2 +DOC -STR"},
    {"percent_continues_plain_scalar", "a\n%TAG ! x", "+STR P[a %TAG ! x] -STR"},
    {"percent_inside_line", "a: %x", "+STR +MAP KEY P[a] VAL P[%x] END -STR"},
};

// Flow collections render as +SEQ[] ... -SEQ and +MAP{} ... -MAP, and each comma is its own ,
// event, so a trailing comma shows up just before the close. In these cases KEY precedes only a
// bare plain key; a key that is a collection, is quoted or carries an anchor is followed directly
// by VAL. A colon directly followed by other text stays part of a plain scalar, so {a:b} is one
// scalar, but right after a quoted key it is an indicator, so {"k"::v} gives the value :v. A tag
// keeps brackets that it opens and closes, and stops at an unmatched one, as in [!t].
const GoldenCase kFlowStructure[] = {
    {"flow_sequence", "[a, b]", "+STR +SEQ[] P[a] , P[b] -SEQ -STR"},
    {"flow_mapping_with_keys", "{a: 1, b}", "+STR +MAP{} KEY P[a] VAL P[1] , P[b] -MAP -STR"},
    {"flow_mapping_collection_key", "{[a]: 1}", "+STR +MAP{} +SEQ[] P[a] -SEQ VAL P[1] -MAP -STR"},
    {"flow_mapping_anchored_key", "{&x a: 1}", "+STR +MAP{} &x P[a] VAL P[1] -MAP -STR"},
    {"single_pair_in_sequence", "[a: 1, b]", "+STR +SEQ[] KEY P[a] VAL P[1] , P[b] -SEQ -STR"},
    {"explicit_key_in_flow", "{? a: b}", "+STR +MAP{} ?KEY P[a] VAL P[b] -MAP -STR"},
    {"plain_scalar_with_inner_space", "[a b]", "+STR +SEQ[] P[a b] -SEQ -STR"},
    {"adjacent_value_after_quoted_key", "{\"a\":b}", "+STR +MAP{} D[a] VAL P[b] -MAP -STR"},
    {"colon_inside_plain", "{a:b}", "+STR +MAP{} P[a:b] -MAP -STR"},
    {"indicators_inside_plain", "[-a, ?b, :c]", "+STR +SEQ[] P[-a] , P[?b] , P[:c] -SEQ -STR"},
    {"trailing_comma", "[a, b,]", "+STR +SEQ[] P[a] , P[b] , -SEQ -STR"},
    {"nested", "{a: [b, {c: d}]}",
     "+STR +MAP{} KEY P[a] VAL +SEQ[] P[b] , +MAP{} KEY P[c] VAL P[d] -MAP -SEQ -MAP -STR"},
    {"multi_line_flow", "a: [\n  b,\n  c\n  ]", "+STR +MAP KEY P[a] VAL +SEQ[] P[b] , P[c] -SEQ END -STR"},
    {"comment_inside_flow", "[a, # c\n b]", "+STR +SEQ[] P[a] , P[b] -SEQ -STR"},
    {"tag_with_brackets", "!foo[x] a", "+STR !foo[x] P[a] -STR"},
    {"tag_with_brackets_in_flow", "[!foo[x] a, !b{c}]", "+STR +SEQ[] !foo[x] P[a] , !b{c} -SEQ -STR"},
    {"tag_ends_at_unmatched_bracket", "[!t]", "+STR +SEQ[] !t -SEQ -STR"},
    {"properties_before_flow_collections", "[&x [a], !t\t{b: c}]",
     "+STR +SEQ[] &x +SEQ[] P[a] -SEQ , !t +MAP{} KEY P[b] VAL P[c] -MAP -SEQ -STR"},
    {"tags", "[!!int 1, !e!x a, ! b, !<tag:x> c]",
     "+STR +SEQ[] !!int P[1] , !e!x P[a] , ! P[b] , !<tag:x> P[c] -SEQ -STR"},
    {"anchor_name_runs_to_flow_indicator", "[&a, *b]", "+STR +SEQ[] &a , *b -SEQ -STR"},
    // An entry of a lone ":" or "?" holds an empty node: a comma may follow.
    {"comma_after_empty_key_and_value", "{:, a}", "+STR +MAP{} VAL , P[a] -MAP -STR"},
    {"comma_after_empty_explicit_key", "[? , a]", "+STR +SEQ[] ?KEY , P[a] -SEQ -STR"},
    // A ":" ending a plain key, or starting a plain value, is text.
    {"colon_ends_plain_key", "{a::}", "+STR +MAP{} KEY P[a:] VAL -MAP -STR"},
    {"colon_starts_adjacent_value", "{\"k\"::v}", "+STR +MAP{} D[k] VAL P[:v] -MAP -STR"},
    // A nested collection's ":" does not count against the entry around it.
    {"nested_pair_before_value", "{[a: b]: c}", "+STR +MAP{} +SEQ[] KEY P[a] VAL P[b] -SEQ VAL P[c] -MAP -STR"},
};

// Every token-level error, at its position.
const GoldenCase kTokenErrors[] = {
    {"collection_on_document_start_line", "--- a: 1",
     "ERROR a block collection cannot start on the same line as --- @0:5:5"},
    {"sequence_on_document_start_line", "--- - a",
     "ERROR a block collection cannot start on the same line as --- @0:4:4"},
    {"sequence_on_key_line", "key: - a",
     "ERROR a block sequence cannot start on the same line as its mapping key @0:5:5"},
    {"sequence_after_anchor", "&a - x",
     "ERROR a block sequence entry cannot follow an anchor or tag on the same line @0:3:3"},
    {"sequence_on_flow_key_line", "[a]: - b",
     "ERROR a block sequence cannot start on the same line as its mapping key @0:5:5"},
    {"sequence_on_anchored_key_line", "&y a: - b",
     "ERROR a block sequence cannot start on the same line as its mapping key @0:6:6"},
    {"sequence_on_tagged_key_line", "- !t a: - b",
     "ERROR a block sequence cannot start on the same line as its mapping key @0:8:8"},
    {"entry_past_sequence", "- - a\n - b", "ERROR a sequence entry is indented past its sequence @1:1:7"},
    {"tab_before_entry", "k:\n\t- a", "ERROR a tab cannot be used for indentation @1:1:4"},
    {"tab_before_explicit_key", "k:\n\t? a", "ERROR a tab cannot be used for indentation @1:1:4"},
    {"tab_after_explicit_key", "k:\n?\ta", "ERROR a tab cannot be used for indentation @1:1:4"},
    {"tab_before_implicit_key", "k:\n\tb: 1", "ERROR a tab cannot be used for indentation @1:1:4"},
    {"tab_before_saved_key", "k:\n\t&x b: 1", "ERROR a tab cannot be used for indentation @1:5:8"},
    {"multi_line_implicit_key", "a\nb: 1", "ERROR an implicit mapping key cannot span multiple lines @0:0:0"},
    {"multi_line_quoted_key", "'a\n b': 1", "ERROR an implicit mapping key cannot span multiple lines @0:0:0"},
    {"comment_without_space", "a: 'b'#c", "ERROR a comment must be preceded by whitespace @0:6:6"},
    {"comment_without_space_in_flow", "[a]#c", "ERROR a comment must be preceded by whitespace @0:3:3"},
    {"comma_starts_plain", ",a", "ERROR a plain scalar cannot start with ',' @0:0:0"},
    {"reserved_at", "@a", "ERROR '@' is a reserved indicator and cannot start a plain scalar @0:0:0"},
    {"reserved_backtick", "[`a]", "ERROR '`' is a reserved indicator and cannot start a plain scalar @0:1:1"},
    {"stray_closing_bracket", "]", "ERROR unexpected ']' with no open flow collection @0:0:0"},
    {"stray_closing_brace", "a: }", "ERROR unexpected '}' with no open flow collection @0:3:3"},
    {"mismatched_brace", "[}", "ERROR mismatched flow collection: '}' cannot close a '[' @0:1:1"},
    {"mismatched_bracket", "{a: [b}]", "ERROR mismatched flow collection: '}' cannot close a '[' @0:6:6"},
    {"mismatched_bracket_in_mapping", "{]", "ERROR mismatched flow collection: ']' cannot close a '{' @0:1:1"},
    {"unclosed_flow", "[a,\n b", "ERROR unclosed flow collection at end of input @1:2:6"},
    {"content_after_flow", "[a] b", "ERROR unexpected content after flow collection @0:3:3"},
    {"bracket_after_flow", "a: [b]]", "ERROR unexpected content after flow collection @0:6:6"},
    {"multi_line_flow_key", "[a,\n b]: c",
     "ERROR a multiline flow collection cannot be an implicit mapping key @1:2:6"},
    {"document_marker_in_flow", "[\n---\n]", "ERROR a document marker is not allowed inside a flow collection @1:0:2"},
    {"missing_comma_after_quoted", "[\"a\" b]", "ERROR missing ',' between flow collection entries @0:5:5"},
    {"missing_comma_after_collection", "[[a] b]", "ERROR missing ',' between flow collection entries @0:5:5"},
    {"missing_comma_multi_line_after_anchor", "[&x a\n b: c]",
     "ERROR missing ',' between flow collection entries @1:2:8"},
    // A flow entry is at most "? key : value": a second ":", or a "?" after
    // its start, begins another entry, which needs its comma.
    {"second_colon_after_collection_key", "{[k]::}", "ERROR missing ',' between flow collection entries @0:5:5"},
    {"second_colon_in_sequence_pair", "[[k]::]", "ERROR missing ',' between flow collection entries @0:5:5"},
    {"second_colon_after_quoted_key", "{\"k\"::}", "ERROR missing ',' between flow collection entries @0:5:5"},
    {"second_colon_after_empty_value", "{a: :}", "ERROR missing ',' between flow collection entries @0:4:4"},
    {"second_colon_after_explicit_key", "{? a : b : c}", "ERROR missing ',' between flow collection entries @0:9:9"},
    {"key_in_value", "{a: b: c}", "ERROR missing ',' between flow collection entries @0:5:5"},
    {"quoted_key_in_value", "[a: 'b': c]", "ERROR missing ',' between flow collection entries @0:7:7"},
    {"collection_key_in_value", "{a: {b: c}: d}", "ERROR missing ',' between flow collection entries @0:10:10"},
    {"explicit_key_after_value", "{a: ? b}", "ERROR missing ',' between flow collection entries @0:4:4"},
    {"explicit_key_after_explicit_key", "{? ? a}", "ERROR missing ',' between flow collection entries @0:3:3"},
    {"explicit_key_after_property", "{&a ? b}", "ERROR missing ',' between flow collection entries @0:4:4"},
    {"explicit_key_after_collection", "[[a] ? b]", "ERROR missing ',' between flow collection entries @0:5:5"},
    {"stray_comma", "[a, , b]", "ERROR empty flow entry (stray ',') @0:4:4"},
    {"leading_comma", "{, a}", "ERROR empty flow entry (stray ',') @0:1:1"},
    {"bare_dash", "[- a]", "ERROR a plain scalar cannot be a bare '-' here @0:1:1"},
    {"bare_dash_before_bracket", "[a, -]", "ERROR a plain scalar cannot be a bare '-' here @0:4:4"},
    {"flow_sequence_key_on_two_lines", "[a\n: b]",
     "ERROR the implicit key of a flow sequence pair must be on one line @0:1:1"},
    {"flow_sequence_value_on_next_line", "[\"a\"\n: b]",
     "ERROR the implicit key of a flow sequence pair must be on one line @1:0:5"},
    {"property_not_indented", "key: &x\n!!map\n  a: b",
     "ERROR a node property must be indented past its mapping key @1:0:8"},
    {"anchor_not_indented", "seq:\n&a\n- x", "ERROR a node property must be indented past its mapping key @1:0:5"},
    {"empty_anchor", "& a", "ERROR expected anchor name @0:0:0"},
    {"empty_alias", "[*]", "ERROR expected alias name @0:1:1"},
    {"comma_ends_tag", "- !!str, x", "ERROR a plain scalar cannot start with ',' @0:7:7"},
    {"unterminated_verbatim_tag", "!<abc a", "ERROR unterminated verbatim tag: expected '>' @0:5:5"},
    {"empty_verbatim_tag", "!<> a", "ERROR a verbatim tag must not be empty @0:2:2"},
    // A property and the flow collection after it need whitespace between
    // them: a bracket is never part of an anchor, nor of a tag when it is
    // still open where the tag's suffix ends.
    {"anchor_against_mapping", "&x{a: b}",
     "ERROR an anchor or tag must be separated from a flow collection by whitespace @0:2:2"},
    {"anchor_against_sequence_in_flow", "[&x[a]]",
     "ERROR an anchor or tag must be separated from a flow collection by whitespace @0:3:3"},
    {"anchor_against_value", "k: &x{a: b}",
     "ERROR an anchor or tag must be separated from a flow collection by whitespace @0:5:5"},
    {"tag_against_mapping", "!t{a: b}",
     "ERROR an anchor or tag must be separated from a flow collection by whitespace @0:2:2"},
    {"non_specific_tag_against_mapping", "!{a: b}",
     "ERROR an anchor or tag must be separated from a flow collection by whitespace @0:1:1"},
    {"tag_against_sequence_ended_by_comma", "- !t[a, b]",
     "ERROR an anchor or tag must be separated from a flow collection by whitespace @0:4:4"},
    {"tag_against_sequence_after_closed_brackets", "!t[x]{a b}",
     "ERROR an anchor or tag must be separated from a flow collection by whitespace @0:5:5"},
    {"verbatim_tag_against_sequence", "!<x>[a]",
     "ERROR an anchor or tag must be separated from a flow collection by whitespace @0:4:4"},
    {"content_after_document_end", "a\n... x", "ERROR unexpected content after document-end marker (...) @1:0:2"},
    {"directive_after_content", "a: 1\n%TAG ! x",
     "ERROR a directive must start the stream or follow a document-end marker (...) @1:0:5"},
    {"directive_after_document_start", "---\n%YAML 1.2",
     "ERROR a directive must start the stream or follow a document-end marker (...) @1:0:4"},
    {"flow_less_indented_than_block", "key:\n  [a,\nb]",
     "ERROR flow content must be indented more than its block context @2:0:11"},
    {"tab_indenting_flow_content", "[\n\ta]", "ERROR a tab cannot be used for indentation @1:0:2"},
};

INSTANTIATE_TEST_SUITE_P(BlockStructure, GoldenEvents, ::testing::ValuesIn(kBlockStructure), golden_case_name);
INSTANTIATE_TEST_SUITE_P(FlowStructure, GoldenEvents, ::testing::ValuesIn(kFlowStructure), golden_case_name);
INSTANTIATE_TEST_SUITE_P(TokenErrors, GoldenEvents, ::testing::ValuesIn(kTokenErrors), golden_case_name);

// Flow depth is capped at 1000 collections open at once, with brackets and braces counted
// together. The error names the cap and points at the bracket that would open the next level.
TEST(FlowNesting, ThousandLevelsAreAcceptedAndOneMoreFails) {
    // Exactly at the cap: the innermost bracket opens level 1000.
    std::string ok = std::string(1000, '[') + std::string(1000, ']');
    // A failed scan renders as a single line that starts with ERROR.
    std::string rendered = testing::scan_rendered(ok);
    // rfind from position 0 only tests whether the rendering begins with ERROR. A result of npos
    // means it does not, and the rendering is printed if the check fails.
    EXPECT_EQ(rendered.rfind("ERROR", 0), std::string::npos) << rendered;

    // One level more: the bracket at offset 1000, which is the 1001st, is the one refused.
    std::string deep = std::string(1001, '[') + std::string(1001, ']');
    // Column and offset agree because the text is one line, and the error is reported at the first
    // opening past the cap, before any closing bracket.
    EXPECT_EQ(testing::scan_rendered(deep), "ERROR maximum nesting depth (1000) exceeded @0:1000:1000");

    // Mixed brackets count alike, and closing one level makes room again.
    std::string mixed = std::string(999, '{') + "[], [{";
    // Traced: the 999 braces fill offsets 0 to 998. The [ at 999 reaches level 1000 and the ] at
    // 1000 drops back to 999. After the comma and the space, the [ at 1003 reaches 1000 again, and
    // the { at 1004 is refused.
    EXPECT_EQ(testing::scan_rendered(mixed), "ERROR maximum nesting depth (1000) exceeded @0:1004:1004");
}

}  // namespace
}  // namespace ostrel
