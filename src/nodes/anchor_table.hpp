// The anchor table: what every alias of a load's node trees stands for.
//
// Trees keep aliases as Alias nodes that only name an anchor. Whatever needs
// the aliased content (conversion to Python values, item access through
// handles) looks the name up here: anchor name -> an independent copy of the
// node that first defines it (trees in order, each walked node first, then
// its items, or its keys and values pair by pair), with every alias inside
// that copy replaced by a copy of what it names.
//
// Expansion is bounded so that an alias bomb loads with truncated values
// instead of exhausting memory: one budget of copied nodes for the whole
// table, and at most kMaxAliasHops aliases followed inside one another. Past
// either limit a copy continues with Null placeholders (an empty extent at
// the replaced node's start); nothing here fails. Which anchors receive
// placeholders once an oversized document exhausts the budget depends on
// the (unobservable) order in which names are expanded.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/hash.hpp"
#include "common/limits.hpp"
#include "nodes/yaml_node.hpp"

namespace ostrel {

// Anchor name -> the first node in the trees that defines it. The nodes are
// borrowed: valid while the trees are neither changed nor freed.
using AnchorDefinitions = SeededMap<std::string_view, const YamlNode*>;

// Anchor name -> the alias-expanded copy of its first definition. Owns its
// nodes; scalar texts stay borrowed from the texts the trees borrow.
using AnchorTable = SeededMap<std::string, YamlNode>;

// Records every anchored node below `root` (itself included) whose name is
// not yet in `definitions`.
void collect_anchored_nodes(const YamlNode& root, AnchorDefinitions& definitions);

// The table over the roots of a load, in order.
AnchorTable build_anchor_table(std::span<const YamlNode> roots);

// A copy of `node` with every alias replaced by a copy of its definition.
// Collections keep their span and tag only (no anchor, default comments,
// Block style, end fields at the span); scalars and nulls are copied whole.
// `depth` counts the aliases followed so far; every copied node takes one
// from `budget`.
YamlNode copy_with_alias_expansion(const YamlNode& node, const AnchorDefinitions& definitions, std::uint32_t depth,
                                   std::uint32_t& budget);

// The Null that stands in for `node` where a limit stopped the copy.
YamlNode alias_placeholder(const YamlNode& node);

}  // namespace ostrel
