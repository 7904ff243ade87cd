// "<<" merge keys of plain value trees.
//
// While decoding, a plain "<<" key (or a YAML 1.1 "!!merge" scalar) becomes a
// marker: Tagged("tag:yaml.org,2002:merge", "<<"). The rules a mapping that
// holds markers is rewritten by:
//  - a key written in the mapping itself wins over a merged key, before or
//    after the "<<";
//  - among merge sources the first that provides a key wins (earlier "<<"
//    entries, earlier list elements);
//  - merged entries take the position of their "<<", in source order;
//  - in such a mapping equal explicit keys collapse (first position, last
//    value);
//  - sources that are not mappings (or null) stay under a plain "<<" key;
//  - inside a mapping key nothing merges: markers there become "<<" again.
// Keys are the same when their merge_key_identity texts are equal: the
// identity of the Python dict the tree becomes (1, 1.0 and true are one key;
// "!custom a" and "a" too, unless the load converts that tag), so an explicit
// key wins over every merged key the dict would hold as the same, and a key
// the dict holds apart from every other (a NaN) neither wins nor loses; the
// NaNs copied from one node are one key, as the one object they become. A
// source under a tag the load drops merges as the mapping (or sequence) it
// holds, since it becomes one.
//
// Where a callback of the load decides, the merge waits for it: a key that
// holds a tag a callback converts equals what the callback makes of it, and
// a source under such a tag merges as what the callback returns. Such a
// mapping (and a mapping one of whose sources is such a mapping) is left as
// it was written, markers included, and the conversion to Python merges it
// by the same rules on the objects the callbacks made (to_python.hpp).
//
// Two ways to apply them (the decoder picks, for each run of documents):
//  - as the decoder completes each mapping (`merge_mapping_pairs`), before
//    the mapping is stored under its anchor, so alias copies carry merged
//    pairs and a chain of mappings that merge each other costs the size of
//    its result; what stays a marker is turned back into "<<" at the end
//    (`restore_plain_merge_keys`);
//  - over whole documents once they are complete (`resolve_merge_keys`),
//    where every alias copy merges on its own: needed only when a mapping
//    key holds merge keys, since a mapping merged early cannot be unmerged
//    where it turns out to be (or to be copied into) a key.
// Either way the pairs merging moves into mappings count against the alias
// budget (kAliasNodeBudget), each as many nodes as its key holds: a merge
// bomb ends with the budget error.
//
// Every walk here recurses through the stack guard: trees built from alias
// copies nest far deeper than the decoder's own nesting limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "value/tag_conversions.hpp"
#include "value/value.hpp"

namespace ostrel {

inline constexpr std::string_view kMergeTag = "tag:yaml.org,2002:merge";

// The key texts of a mapping being merged, each with its position among the
// output pairs. Open addressing over one table of entry numbers: merging n
// pairs allocates a few arrays, not a node per key (merging is most of the
// work of a text that merges much).
class MergeKeyIndex {
public:
    // Records `text` at `position` unless it is recorded already. Returns
    // the position recorded for `text` and whether this call recorded it.
    std::pair<std::size_t, bool> try_emplace(std::string&& text, std::size_t position);
    void reserve(std::size_t count);
    void clear() noexcept;

private:
    struct Entry {
        std::string text;
        std::uint64_t hash;
        std::size_t position;
    };
    void rehash(std::size_t slot_count);

    std::vector<Entry> entries_;
    std::vector<std::uint32_t> slots_;  // entry number + 1, 0 when free; a power of two long
};

// The marker, on the heap or (for an arena tree) with its box in `arena`.
YamlValue make_merge_key(Arena* arena = nullptr);
bool is_merge_key(const YamlValue& value) noexcept;

// Rewrites the pairs of one mapping that holds markers, taking its values as
// they are (the decoder's are complete, merged where they merge). Returns
// the nodes merged in, for the budget (saturating). A mapping whose merge
// waits for the conversion is left as it is.
std::uint32_t merge_mapping_pairs(PairList& pairs, const TagConversions& tags);

// True when the merge of a mapping with these pairs waits for the
// conversion: a key or a source needs a callback first (see above).
bool merge_waits_for_conversion(const PairList& pairs, const TagConversions& tags);

// Resolves every merge key in the tree, in place, adding the nodes merged in
// to `charged`; false as soon as `charged` passes kAliasNodeBudget (the tree
// is then half resolved, fit only to be dropped).
bool resolve_merge_keys(YamlValue& value, std::uint32_t& charged, const TagConversions& tags);

// Merges one "<<" value into `output`: mappings contribute their keys that
// are not yet in `index`, null contributes nothing, sequences contribute each
// element in order, a value under a tag the load drops as its content. Adds the nodes merged in to `merged`. Returns what could
// not be merged (a value, or a sequence of such values, built in output's
// arena), if anything.
std::optional<YamlValue> normalize_merge_source(YamlValue&& source, PairList& output, MergeKeyIndex& index,
                                                std::uint32_t& merged, const TagConversions& tags);

// Turns every merge marker inside the value back into the string "<<".
void restore_plain_merge_keys(YamlValue& value);

// The same for the markers that merge nowhere: every marker but the keys of
// mappings whose merge waits for the conversion (once the decoder has merged
// each mapping as it completed, no other marker stands as a key).
void restore_unmerged_merge_keys(YamlValue& value);

}  // namespace ostrel
