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
// nodes of several files, each composed on its own.
//
// An anchor written on a directive (`IncludeSource::marks`) is a definition
// of the directive's file like any other, completed with the directive's
// result, but what the directive produced is not what an alias of it reads:
// such an alias stands for nothing (it reads None), and stays bound to that
// anchor all the same, so that no edit hands it to another definition.
//
// This table is the only place that rule is written. Conversions, item
// access, the cursor searches, the writer of single nodes, detached copies,
// the stored values of a secrets file and the validation copy all bind
// through it (the last three through the expansion of
// nodes/alias_expansion.hpp), so a document means the same whichever way it
// is read, and what is written loads back to it.
//
// Bindings point into the trees: valid while the trees are neither changed
// nor freed (an owner drops them on every edit). Following a binding always
// leads to a node that ends before the alias begins, so chains of aliases
// end.
#pragma once

#include <cstddef>
#include <optional>
#include <unordered_map>

#include "nodes/yaml_node.hpp"

namespace ostrel {

// The node holds a secret's value: a `!secret` directive produced it (also
// behind an include). Nothing below it may be shown in messages.
inline bool holds_secret_value(const YamlNode& node) noexcept { return node.source && node.source->holds_secret(); }

class AliasBindings {
public:
    AliasBindings() = default;

    // The bindings of every alias below `root` (itself included), one
    // document.
    static AliasBindings of_document(const YamlNode& root);

    // The anchored node `alias` stands for; nullptr when no definition of
    // its name precedes it (or it is not an alias of this document), or when
    // it is bound to an anchor written on a directive.
    const YamlNode* definition(const YamlNode& alias) const noexcept {
        auto found = definitions_.find(&alias);
        return found == definitions_.end() || found->second.anchor.on_directive ? nullptr : found->second.anchor.node;
    }

    // Which anchor `alias` is bound to, whatever it reads: what the edit
    // guards compare. None when unbound.
    struct BoundAnchor {
        const YamlNode* node;  // the node that carries the anchor
        bool on_directive;     // the anchor written on the directive that produced `node`
        friend bool operator==(const BoundAnchor&, const BoundAnchor&) = default;
    };
    std::optional<BoundAnchor> bound_anchor(const YamlNode& alias) const noexcept {
        auto found = definitions_.find(&alias);
        if (found == definitions_.end()) return std::nullopt;
        return found->second.anchor;
    }

    // Whether the definition `alias` stands for lies inside a secret's value
    // (holds_secret_value of it or of a node above it); false when it stands
    // for nothing.
    bool definition_in_secret(const YamlNode& alias) const noexcept {
        return definition(alias) != nullptr && definitions_.find(&alias)->second.in_secret;
    }

    // Calls `visit(alias, bound_anchor)` for every alias bound to an
    // anchor, in no set order.
    template <class Visit>
    void for_each_binding(Visit&& visit) const {
        for (const auto& [alias, definition] : definitions_) visit(*alias, definition.anchor);
    }

    // Aliases of the document (bound or not).
    std::size_t alias_count() const noexcept { return alias_count_; }

    // Nodes of the document, aliases included: what copying it once costs.
    std::size_t node_count() const noexcept { return node_count_; }

private:
    struct Definition {
        BoundAnchor anchor;
        bool in_secret;
    };
    std::unordered_map<const YamlNode*, Definition> definitions_;
    std::size_t alias_count_ = 0;
    std::size_t node_count_ = 0;
};

}  // namespace ostrel
