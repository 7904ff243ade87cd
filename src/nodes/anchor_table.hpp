// The anchor table: what the aliases of one document stand for, expanded.
//
// Trees keep aliases as Alias nodes that only name an anchor; each is bound
// to one definition in its document (nodes/alias_bindings.hpp). Whatever
// needs the aliased content (conversion to Python values, item access
// through handles) asks the table: for an alias, an independent copy of the
// node it is bound to, with every alias inside that copy replaced by a copy
// of what it stands for.
//
// The table is made per operation and costs nothing until an alias is met:
// the bindings are built on first use (or taken from the owner of the trees,
// who keeps them until the next edit), and each definition is copied the
// first time one of its aliases is followed, then served from the table.
//
// Expansion is bounded so that an alias bomb reads as truncated values
// instead of exhausting memory: one budget of copied nodes for the whole
// table, and at most kMaxAliasHops aliases followed inside one another. Past
// either limit a copy continues with Null placeholders (an empty extent at
// the replaced node's start); nothing here fails. Documents within the
// budget always give the same copies; which copies of an oversized document
// are cut depends on the order in which its aliases are followed.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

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

    // The alias-expanded copy of what `alias` stands for, or nullptr when it
    // is bound to nothing. Owned by the table.
    const YamlNode* expansion(const YamlNode& alias);

private:
    const YamlNode* root_;
    std::unique_ptr<const AliasBindings>* kept_;
    std::unique_ptr<const AliasBindings> own_;
    // Definition -> its expanded copy.
    std::unordered_map<const YamlNode*, std::unique_ptr<YamlNode>> expansions_;
    std::uint32_t budget_ = kAnchorCopyBudget;
};

// A copy of `node` with every alias replaced by a copy of its definition.
// Collections keep their span and tag only (no anchor, default comments,
// Block style, end fields at the span); scalars and nulls are copied whole.
// `depth` counts the aliases followed so far; every copied node takes one
// from `budget`.
YamlNode copy_with_alias_expansion(const YamlNode& node, const AliasBindings& bindings, std::uint32_t depth,
                                   std::uint32_t& budget);

// The layout-keeping twin, for nodes that are written again: every copied
// node keeps its text and style, collection style, tag, span and comments
// (but no block scalar source, which belonged to the old indentation), and
// loses its anchor, directive source, directives and document and key
// markers; end fields sit at the span. An alias bound to nothing becomes a
// Null with the alias's comments, tag and position. Same limits.
YamlNode copy_for_detach(const YamlNode& node, const AliasBindings& bindings, std::uint32_t depth,
                         std::uint32_t& budget);

// The Null that stands in for `node` where a limit stopped the copy.
YamlNode alias_placeholder(const YamlNode& node);

}  // namespace ostrel
