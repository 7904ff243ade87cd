// The anchor table: what the aliases of one document stand for, and the
// limits on following them, for one operation.
//
// Trees keep aliases as Alias nodes that only name an anchor; each is bound
// to one definition in its document (nodes/alias_bindings.hpp). Whatever
// needs the aliased content (conversion to Python values, item access
// through handles, a subtree written on its own) asks the table which node
// an alias stands for, and reads that node expanded: with every alias inside
// it followed in turn, as if it were an independent copy.
//
// The table is made per operation and costs nothing until an alias is met:
// the bindings are built on first use, or taken from the owner of the trees,
// who keeps them until the next edit.
//
// Expansion is bounded so that an alias bomb reads as truncated values
// instead of exhausting memory: one budget of expanded nodes for the whole
// table (an operation), and at most kMaxAliasHops aliases followed inside
// one another. Past either limit a node reads as an empty placeholder;
// nothing here fails. Documents within the budget always read the same;
// which nodes of an oversized document are cut depends on the order in which
// its aliases are followed.
#pragma once

#include <cstdint>
#include <memory>

#include "common/limits.hpp"
#include "nodes/alias_bindings.hpp"
#include "nodes/yaml_node.hpp"

namespace ostrel {

class AnchorTable {
public:
    // Over the document whose root is `root`. `kept`, when given, is where
    // the owner of the trees keeps the document's bindings between tables
    // (it empties the slot whenever the trees change); without it the table
    // builds bindings for itself.
    explicit AnchorTable(const YamlNode& root, std::unique_ptr<const AliasBindings>* kept = nullptr) noexcept
        : root_(&root), kept_(kept) {}

    AnchorTable(const AnchorTable&) = delete;
    AnchorTable& operator=(const AnchorTable&) = delete;

    // The document's bindings, built on first use.
    const AliasBindings& bindings();

    // The node in the trees that `alias` stands for, or nullptr.
    const YamlNode* definition(const YamlNode& alias) { return bindings().definition(alias); }

    // The expansion budget left: every node read through an alias takes one
    // unit.
    std::uint32_t& budget() noexcept { return budget_; }

private:
    const YamlNode* root_;
    std::unique_ptr<const AliasBindings>* kept_;
    std::unique_ptr<const AliasBindings> own_;
    std::uint32_t budget_ = kAnchorCopyBudget;
};

// A copy of `node` for writing elsewhere, with every alias inside replaced
// by a copy of what it stands for. Every copied node keeps its text and
// style, collection style, tag, span and comments (but no block scalar
// source, which belonged to the old indentation), and loses its anchor,
// directive source, directives and document and key markers; end fields sit
// at the span. An alias bound to nothing becomes a Null with the alias's
// comments, tag and position. `depth` counts the aliases followed so far;
// every copied node (aliases included) takes one unit from `budget`, and
// past the hop limit or the budget the copy continues with placeholders.
YamlNode copy_for_detach(const YamlNode& node, const AliasBindings& bindings, std::uint32_t depth,
                         std::uint32_t& budget);

// The Null that stands in for `node` where a limit stopped the copy.
YamlNode alias_placeholder(const YamlNode& node);

}  // namespace ostrel
