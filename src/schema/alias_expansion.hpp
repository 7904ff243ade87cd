// The first step of preparing a document for validation: the copy with every
// alias replaced by a copy of the node it refers to.
//
// An alias refers to the nearest definition of its name before it in
// document order (a name may be defined again later), the same binding the
// loaded values use. Bindings are settled on the loaded tree first, so an
// alias inside an anchored node keeps its own binding wherever the anchored
// node is copied to.
//
// The copy is bounded: every node copied takes one unit of a shared budget
// (an alias node too), and aliases followed inside one another are counted.
// Past either limit the rest becomes Null placeholders and the copy is
// marked cut; validation then refuses the document instead of judging
// placeholders as nulls. An alias whose name has no definition before it
// becomes a Null placeholder without cutting the copy.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "common/limits.hpp"
#include "nodes/yaml_node.hpp"
#include "schema/instance_node.hpp"

namespace ostrel {

struct AliasBinding {
    const YamlNode* target = nullptr;
    // The anchored node lies inside a secret's value.
    bool in_secret = false;
};

// Alias node of the loaded tree -> the definition it refers to.
using AnchorMap = std::unordered_map<const YamlNode*, AliasBinding>;

// Whether the node holds a secret's value (`!secret`, also behind an include).
bool is_secret_node(const YamlNode& node) noexcept;

// Binds every alias of the document to the nearest preceding definition of
// its name in the same file (a document expanded from included files holds
// several); aliases without one are left out of the map.
void collect_anchor_nodes(const YamlNode& root, AnchorMap& anchors);

struct ExpandedDocument {
    InstanceNode root;
    // Some content was replaced by placeholders because a limit ran out.
    bool cut = false;
};

// The alias-expanding copy of `root` (entered with alias depth 0).
ExpandedDocument expand_aliases_for_validation(const YamlNode& root, const AnchorMap& anchors,
                                               std::uint32_t node_budget = kValidationNodeBudget,
                                               std::uint32_t max_alias_depth = kValidationAliasDepth);

}  // namespace ostrel
