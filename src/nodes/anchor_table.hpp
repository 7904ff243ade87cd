// The anchor table: what the aliases of one document stand for, and the
// limits on following them, for one operation.
//
// Trees keep aliases as Alias nodes that only name an anchor; each is bound
// to one definition in its document (nodes/alias_bindings.hpp). Whatever
// needs the aliased content (conversion to Python values, item access
// through handles, a subtree written on its own) asks the table which node
// an alias stands for.
//
// The table is made per operation and costs nothing until an alias is met:
// the bindings are built on first use, or taken from the owner of the trees,
// who keeps them until the next edit.
//
// Values read through an alias share what the definition converts to, so
// reading costs no more than the text. Only two things build aliased
// content out in full: a key read through an alias (its hashable form holds
// the content, and hashing walks all of it), which takes units of the
// table's budget, and copies made for writing (`copy_for_detach`), which are
// bounded copies (nodes/alias_expansion.hpp). Neither passes a limit
// silently: past it the operation fails.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>

#include "common/limits.hpp"
#include "nodes/alias_bindings.hpp"
#include "nodes/alias_expansion.hpp"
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

    // What is left of the budget for keys read through aliases: every node
    // of such a key's form takes one unit.
    std::uint32_t& key_budget() noexcept { return key_budget_; }

private:
    const YamlNode* root_;
    std::unique_ptr<const AliasBindings>* kept_;
    std::unique_ptr<const AliasBindings> own_;
    std::uint32_t key_budget_ = kAliasCopyBudget;
};

// A copy of `node` for writing elsewhere, with every alias inside replaced
// by a copy of what it stands for. Every copied node keeps its text and
// style, collection style, tag, span and comments (but no block scalar
// source, which belonged to the old indentation), and loses its anchor,
// directive source, directives and document and key markers; end fields sit
// at the span. An alias bound to nothing becomes a Null with the alias's
// comments, tag and position. `node` counts as reached through one alias
// (what is detached is an alias's definition); the copy fails when it runs
// out of `limits` (`copy_limits` gives those of one operation).
std::expected<YamlNode, ExpansionLimit> copy_for_detach(const YamlNode& node, const AliasBindings& bindings,
                                                        ExpansionLimits& limits);

// The limits of the copies one operation on a document makes: the
// document's own nodes, and kAliasCopyBudget more, kMaxAliasHops deep.
ExpansionLimits copy_limits(const AliasBindings& bindings) noexcept;

}  // namespace ostrel
