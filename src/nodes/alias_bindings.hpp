// Which anchored node each alias of a document stands for.
//
// An alias names an anchor; the node it stands for is the definition of that
// name that was completed last before the alias, in its own document: the
// order in which a reader meets the text (a node, then its items, or each
// pair's key and then its value), where an anchored node counts once its
// content has ended. This is how the composer accepts aliases and how the
// plain decoder reads them: a name defined again serves the aliases after the
// new definition, and an alias inside an anchored node does not see that
// node's own anchor. Only definitions of the alias's own file count (the
// file id of its span): a document expanded from included files holds the
// nodes of several files, each composed on its own. Conversions, item access, the cursor searches and the
// writer of single nodes all bind through this one table, so a document
// means the same whichever way it is read, and what is written loads back
// to it.
//
// Bindings point into the trees: valid while the trees are neither changed
// nor freed (an owner drops them on every edit). Following a binding always
// leads to a node that ends before the alias begins, so chains of aliases
// end.
#pragma once

#include <cstddef>
#include <unordered_map>

#include "nodes/yaml_node.hpp"

namespace ostrel {

class AliasBindings {
public:
    AliasBindings() = default;

    // The bindings of every alias below `root` (itself included), one
    // document.
    static AliasBindings of_document(const YamlNode& root);

    // The anchored node `alias` stands for; nullptr when no definition of
    // its name precedes it (or it is not an alias of this document).
    const YamlNode* definition(const YamlNode& alias) const noexcept {
        auto found = definitions_.find(&alias);
        return found == definitions_.end() ? nullptr : found->second;
    }

    // Aliases of the document (bound or not).
    std::size_t alias_count() const noexcept { return alias_count_; }

private:
    std::unordered_map<const YamlNode*, const YamlNode*> definitions_;
    std::size_t alias_count_ = 0;
};

}  // namespace ostrel
