// Whether a round-trip document may hold aliases, remembered between edits.
//
// The edits that take anchored nodes away must know which aliases were
// bound to them, which costs a walk of the whole document; a document
// without aliases needs none. Finding that out is a walk too, so a document
// seen without aliases is remembered so: no edit but making an alias adds
// one (assigned values and detached copies hold none), and an edit that
// makes one says so (`alias_made`). A document whose aliases were all
// deleted is walked again at its next check and then remembered.
#pragma once

#include "nodes/tree_walk.hpp"
#include "nodes/yaml_node.hpp"

namespace ostrel {

class AliasPresence {
public:
    // Whether the document `root` (the one this belongs to) may hold an
    // alias: false only when a walk found none and none was made since.
    bool may_hold_aliases(const YamlNode& root) {
        if (!seen_without_aliases_) {
            seen_without_aliases_ = !any_node(root, [](const YamlNode& n) { return n.is(NodeType::Alias); });
        }
        return !seen_without_aliases_;
    }

    // An alias was made in the document.
    void alias_made() noexcept { seen_without_aliases_ = false; }

private:
    bool seen_without_aliases_ = false;
};

}  // namespace ostrel
