// The first step of preparing a document for validation: the copy with every
// alias replaced by a copy of the node it refers to, as plain instance nodes.
//
// Aliases bind as every reader binds them (nodes/alias_bindings.hpp), and
// the copy is the bounded expansion every copy of aliased content goes
// through (nodes/alias_expansion.hpp): the document's own nodes and a fixed
// number beyond them, a fixed number of aliases inside one another. A copy
// that runs out of either is not made: validation then refuses the document
// instead of judging part of it. An alias whose name has no definition
// before it becomes a Null.
#pragma once

#include <cstdint>
#include <expected>

#include "common/limits.hpp"
#include "nodes/alias_expansion.hpp"
#include "nodes/yaml_node.hpp"
#include "schema/instance_node.hpp"

namespace ostrel {

// The alias-expanding copy of `root`, which may copy `beyond` nodes more
// than the document holds. Nodes inside a secret's value are marked so; the
// top node of an alias's copy stands at the alias, the nodes inside it keep
// the positions of the definition.
std::expected<InstanceNode, ExpansionLimit> expand_aliases_for_validation(const YamlNode& root,
                                                                          std::uint32_t beyond = kAliasCopyBudget);

}  // namespace ostrel
