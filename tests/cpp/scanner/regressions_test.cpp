// Valid YAML that a literal reading of the scanner's rules would reject or
// misread, and the invalid neighbours that must stay rejected.
#include "golden_case.hpp"

namespace ostrel {
namespace {

using testing::golden_case_name;
using testing::GoldenCase;
using testing::GoldenEvents;

const GoldenCase kRegressions[] = {
    // A tab skipped in an earlier step must not count against a later key
    // or entry: the tab flag belongs to the step that skipped it.
    {"tab_after_value_indicator", "a:\tb\nc: d", "+STR +MAP KEY P[a] VAL P[b] KEY P[c] VAL P[d] END -STR"},
    {"tab_after_entry", "- \tb\n- c", "+STR +SEQ - P[b] - P[c] END -STR"},
    {"tab_before_block_scalar", "a:\t|\n  x\nb: c", "+STR +MAP KEY P[a] VAL L[x\\n] KEY P[b] VAL P[c] END -STR"},
    // A break consumed inside a scalar also ends the "---" line.
    {"mapping_after_block_scalar_on_document_line", "--- |\n  a\nb: 1",
     "+STR +DOC L[a\\n] +MAP KEY P[b] VAL P[1] END -STR"},
    {"mapping_after_plain_on_document_line", "--- a\n  b\n: 1", "+STR +DOC P[a b] +MAP VAL P[1] END -STR"},

    // Block scalars: a line of at most n spaces before its break is empty.
    {"spaces_only_line_is_empty", "k: |\n  a\n  \n", "+STR +MAP KEY P[k] VAL L[a\\n] END -STR"},
    {"strip_at_zero_indentation", "|-\na\n\n", "+STR L[a] -STR"},
    {"folded_across_spaces_only_line", "k: >\n  a\n  \n  b", "+STR +MAP KEY P[k] VAL F[a\\nb\\n] END -STR"},
    {"keep_counts_spaces_only_lines", "k: |+\n  a\n  \n \n", "+STR +MAP KEY P[k] VAL L[a\\n\\n\\n] END -STR"},
    {"spaces_only_last_line_without_break", "k: |\n  a\n  ", "+STR +MAP KEY P[k] VAL L[a\\n] END -STR"},

    // A node property on its own line may begin an implicit key there.
    {"anchored_key_after_value_indicator", "a:\n&x b: 2", "+STR +MAP KEY P[a] VAL KEY &x P[b] VAL P[2] END -STR"},
    {"tagged_key_in_sequence_mapping", "- a:\n  !!str b: 1",
     "+STR +SEQ - +MAP KEY P[a] VAL KEY !!str P[b] VAL P[1] END END -STR"},
    {"two_properties_before_key", "a:\n&x !t b: 2", "+STR +MAP KEY P[a] VAL KEY &x !t P[b] VAL P[2] END -STR"},
    {"property_before_flow_key", "a:\n&x [b]: 2", "+STR +MAP KEY P[a] VAL KEY &x +SEQ[] P[b] -SEQ VAL P[2] END -STR"},
    {"tag_then_mapping_stays_rejected", "key: &x\n!!map\n  a: b",
     "ERROR a node property must be indented past its mapping key @1:0:8"},
    {"anchor_then_sequence_stays_rejected", "seq:\n&a\n- x",
     "ERROR a node property must be indented past its mapping key @1:0:5"},
    {"property_without_key_rejected", "a:\n&x b\nc: 1",
     "ERROR a node property must be indented past its mapping key @1:0:3"},
    {"property_before_block_scalar_rejected", "a:\n&x |\n  b",
     "ERROR a node property must be indented past its mapping key @1:0:3"},
    {"property_before_multi_line_scalar_rejected", "a:\n!t b\n  c: 1",
     "ERROR a node property must be indented past its mapping key @1:0:3"},
    {"property_at_end_rejected", "a:\n&x", "ERROR a node property must be indented past its mapping key @1:0:3"},

    // The explicit-key state of a flow entry survives a nested collection.
    {"explicit_key_around_nested_collection", "[? [a]\n: b]", "+STR +SEQ[] ?KEY +SEQ[] P[a] -SEQ VAL P[b] -SEQ -STR"},
    {"explicit_key_cleared_by_comma", "[? a, [b]\n: c]",
     "ERROR the implicit key of a flow sequence pair must be on one line @1:0:10"},

    // A tab-indented comment line inside a flow collection.
    {"tab_before_comment_in_flow", "[\n\t# c\n]", "+STR +SEQ[] -SEQ -STR"},

    // A tag keeps the closing brackets that match its own opening ones.
    {"tag_with_brackets", "!foo[x] a", "+STR !foo[x] P[a] -STR"},
    // A value indicator allowed right after one flow collection does not
    // carry over into the next collection.
    {"adjacent_value_does_not_leak", "[a]\n---\n[:x]", "+STR +SEQ[] P[a] -SEQ +DOC +SEQ[] P[:x] -SEQ -STR"},
};

INSTANTIATE_TEST_SUITE_P(Regressions, GoldenEvents, ::testing::ValuesIn(kRegressions), golden_case_name);

}  // namespace
}  // namespace ostrel
