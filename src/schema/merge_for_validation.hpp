// The second step of preparing a document for validation: "<<" merge keys
// applied to the validation copy, in place.
//
// A mapping with merge keys becomes its regular pairs (in order, duplicates
// kept), followed, for each merge key in turn, by the pairs its source
// contributes: a source mapping's pairs whose keys are not yet present (the
// regular keys and earlier sources win), for a source sequence the same for
// each element in order, nothing for a null (empty, or a scalar that
// resolves to null). What cannot be merged (another scalar, or the elements
// of a source sequence that are not mappings or null) stays under a plain
// "<<" key right after the pairs merged from that source. Keys compare by their
// canonical text, so 1 and "1" are different keys.
//
// A merge key is a key tagged "!!merge" (in either spelling) whatever its
// content, or the untagged plain scalar "<<". Mappings are rewritten
// bottom-up (values first); merge keys inside mapping keys are left alone.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/hash.hpp"
#include "schema/instance_node.hpp"

namespace ostrel {

bool is_merge_key_node(const InstanceNode& key) noexcept;

// Rewrites every mapping of the copy that holds merge keys.
void resolve_merge_keys_for_validation(InstanceNode& root, bool yaml11);

// Appends to `pairs` (keys and values in turn) what `source` contributes,
// recording the merged keys in `seen`; returns what is left of the source.
std::optional<InstanceNode> merge_source_into_mapping(std::vector<InstanceNode>& pairs, SeededSet<std::string>& seen,
                                                      InstanceNode&& source, bool yaml11);

}  // namespace ostrel
