// The second step of preparing a document for validation: "<<" merge keys
// applied to the validation copy, in place, so that the copy holds the keys
// and values of the dict every reader of the document makes.
//
// A mapping with merge keys becomes its regular pairs (in order; a key
// written twice keeps its first place and takes its last value), followed,
// for each merge key in turn, by the pairs its source contributes: a source
// mapping's pairs (its own repeated keys collapsed the same way) whose keys
// are not yet present (the regular keys and earlier sources win), for a
// source sequence the same for each element in order, nothing for a null
// (empty, or a scalar that resolves to null). What cannot be merged (another
// scalar, or the elements of a source sequence that are not mappings or
// null) goes under one plain "<<" key, placed after the pairs of the first
// source that left something; what later sources leave joins it as a
// sequence. A "<<" key written as such (quoted, or tagged) keeps its value,
// and then nothing is kept of what could not merge.
//
// Keys are the same key by canonical_node_key, the identity the keys of the
// readers' dicts have: 1, 1.0 and true are one key, 1 and "1" two, and a NaN
// equals no key but the copies of its own node. Scalars resolve by the
// load's rules, so the copy holds the keys the caller's dict holds.
//
// A merge key is a key tagged "!!merge" (in either spelling) whatever its
// content, or the untagged plain scalar "<<". Mappings are rewritten
// bottom-up (values first); merge keys inside mapping keys are left alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "common/hash.hpp"
#include "resolver/resolver.hpp"
#include "schema/instance_node.hpp"
#include "schema/instance_values.hpp"

namespace ostrel {

bool is_merge_key_node(const InstanceNode& key) noexcept;

// Rewrites every mapping of the copy that holds merge keys.
void resolve_merge_keys_for_validation(InstanceNode& root, ResolverMode mode);

// Appends to `pairs` (keys and values in turn) what `source` contributes,
// recording the identity of each key added in `present` (with its pair's
// number); returns what is left of the source. `nans` numbers the NaN keys'
// nodes for the whole copy.
std::optional<InstanceNode> merge_source_into_mapping(std::vector<InstanceNode>& pairs,
                                                      SeededMap<std::string, std::size_t>& present,
                                                      InstanceNode&& source, ResolverMode mode, NanNodeNumbers& nans);

}  // namespace ostrel
