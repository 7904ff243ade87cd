// "<<" merge keys of plain value trees.
//
// While decoding, a plain "<<" key (or a YAML 1.1 "!!merge" scalar) becomes a
// marker: Tagged("tag:yaml.org,2002:merge", "<<"). Once the whole stream is
// decoded, resolve_merge_keys rewrites every mapping that holds markers:
//  - a key written in the mapping itself wins over a merged key, before or
//    after the "<<";
//  - among merge sources the first that provides a key wins (earlier "<<"
//    entries, earlier list elements);
//  - merged entries take the position of their "<<", in source order;
//  - in such a mapping equal explicit keys collapse (first position, last
//    value);
//  - sources that are not mappings (or null) stay under a plain "<<" key.
// Keys are the same when their write_value_key texts are equal, which is
// strict by kind: 1, 1.0, true and "1" are four keys here.
//
// Every walk here recurses through the stack guard: trees built from alias
// copies nest far deeper than the decoder's own nesting limit.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/hash.hpp"
#include "value/key_identity.hpp"
#include "value/value.hpp"

namespace ostrel {

inline constexpr std::string_view kMergeTag = "tag:yaml.org,2002:merge";

// Position of each key text among the output pairs of a mapping being merged.
using MergeKeyIndex = SeededMap<std::string, std::size_t>;

// The marker, on the heap or (for an arena tree) with its box in `arena`.
YamlValue make_merge_key(Arena* arena = nullptr);
bool is_merge_key(const YamlValue& value) noexcept;

// Resolves every merge key in the tree, in place.
void resolve_merge_keys(YamlValue& value);

// Merges one "<<" value into `output`: mappings contribute their keys that
// are not yet in `index`, null contributes nothing, sequences contribute each
// element in order. Returns what could not be merged (a value, or a sequence
// of such values, built in output's arena), if anything.
std::optional<YamlValue> normalize_merge_source(YamlValue&& source, PairList& output, MergeKeyIndex& index);

// Turns every merge marker inside the value back into the string "<<".
void restore_plain_merge_keys(YamlValue& value);

}  // namespace ostrel
