// Which definition each alias of a round-trip document is bound to, kept
// between edits.
//
// Every edit that takes an anchor away (deleting or replacing what carries
// it, clearing it) must know whether an alias that stays is bound to it
// (roundtrip/node_edits.hpp). Reading the bindings off the document
// (nodes/alias_bindings.hpp) walks all of it, so a document edited many
// times would be walked once per edit. The ledger reads them once, at the
// first edit that asks, and from then on each edit tells it what it changed:
// the check then costs a scan of what the edit removes and a look-up per
// anchor removed, however large the document.
//
// Bindings point at nodes, and nodes move (a child list grows or closes its
// holes), so the ledger does not keep pointers: it hands out ids instead,
// which the nodes carry where they go (`AliasContent::id` for an alias,
// `YamlNode::anchor_id` and `DirectiveMarks::anchor_id` beside an anchor's
// text) and copies leave behind. It records per alias the id of the anchor
// it is bound to, and per anchor how many aliases are bound to it. An
// anchor that no alias is bound to needs no id; ids are never given twice
// while the ledger stands, and a ledger that reads a document where an
// earlier one handed out ids clears them first.
//
// What keeps it true, edit by edit: removing nodes never rebinds an alias
// whose definition stays, and an edit that would take one's definition is
// refused; so after an edit that removes, the ledger forgets the aliases it
// removed (`aliases_removed`), and nothing else changes. A value that takes
// a node's place keeps the node's anchor and its id
// (replace_keeping_properties); one that takes a directive's result's place
// keeps the directive's anchor and its id.
// Setting an anchor is refused when it would rebind an alias, so it changes
// no binding; one that no alias is bound to or named after changes none
// without a walk, and a name the document cannot hold needs no walk to be
// found unused. Making an alias adds one binding (`alias_made`). Values
// assigned from Python and detached copies hold no alias. Replacing or
// removing a whole document drops the ledgers of the stream, and the next
// edit that asks reads its document again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/hash.hpp"
#include "nodes/alias_bindings.hpp"
#include "nodes/yaml_node.hpp"
#include "roundtrip/node_edits.hpp"

namespace ostrel {

class AliasLedger {
public:
    // `ids_may_stand`: the document's nodes may carry ids that an earlier
    // ledger handed out, which its first reading clears.
    explicit AliasLedger(bool ids_may_stand = false) noexcept : ids_may_stand_(ids_may_stand) {}

    // Whether the document `root` (the one this belongs to) may hold an
    // alias. Reads the document at the first question.
    bool may_hold_aliases(YamlNode& root);

    // alias_losing_definition (roundtrip/node_edits.hpp), answered from the
    // ledger: the same name, at the cost of a scan of what `removals` take
    // away. Asked before the change, which must then be told
    // (`aliases_removed`).
    std::optional<std::string> alias_losing_definition(YamlNode& root, std::span<const Removal> removals);

    // Whether the document holds an alias named `name`, bound or not: a new
    // definition of that name could take no other.
    bool holds_alias_named(YamlNode& root, std::string_view name);

    // Whether the document may hold an anchor named `name` (its own, or a
    // directive's): false only when it holds none. The names kept are those
    // read and those set since, none forgotten, so a removal cannot make
    // this wrong; anchors come only from the text and from the setter
    // (values from Python and detached copies carry none).
    bool may_hold_anchor_named(YamlNode& root, std::string_view name);

    // An anchor named `name` was set in the document.
    void anchor_set(std::string_view name) noexcept;

    // How many aliases are bound to the anchor of `node` itself (not the one
    // written on a directive that produced it).
    std::uint32_t aliases_bound_to_anchor(YamlNode& root, const YamlNode& node);

    // `removed` and everything below it left the document (or their place
    // was taken: a replaced value), the tree still readable: its aliases
    // are forgotten.
    void aliases_removed(const YamlNode& removed) noexcept;

    // `alias` was made in the document, and is bound to `bound` (as the
    // document's AliasBindings tell, pointing into its tree).
    void alias_made(YamlNode& alias, std::optional<AliasBindings::BoundAnchor> bound) noexcept;

    // ---- What tests compare with the document's own bindings.
    // Whether the document was read; the number of times it was.
    bool read() const noexcept { return read_; }
    std::uint32_t reads() const noexcept { return reads_; }
    // Alias nodes in the document, bound or not.
    std::uint32_t alias_count() const noexcept { return aliases_; }
    // The id of the anchor the alias with id `alias` is bound to; none when
    // it is bound to nothing the ledger knows.
    std::optional<std::uint32_t> anchor_of(std::uint32_t alias) const {
        auto found = anchor_of_.find(alias);
        if (found == anchor_of_.end()) return std::nullopt;
        return found->second;
    }
    // How many aliases are bound to the anchor with id `anchor`.
    std::uint32_t bound_count(std::uint32_t anchor) const {
        auto found = bound_.find(anchor);
        return found == bound_.end() ? 0 : found->second;
    }
    // Anchors that some alias is bound to.
    std::size_t bound_anchors() const noexcept { return bound_.size(); }
    // Whether the names below were read (they are kept from then on).
    bool names_read() const noexcept { return read_ && names_read_; }
    // Each name that aliases bear, with how many bear it. (Iterated, not
    // looked up: the table's hash is seeded per loaded module.)
    const SeededMap<std::string, std::uint32_t>& alias_names() const noexcept { return named_; }
    const SeededSet<std::string>& anchor_names() const noexcept { return anchor_names_; }

private:
    void read_document(YamlNode& root);
    // The names of aliases and anchors, read only when a new anchor name
    // asks (most documents are never given one).
    void read_names(YamlNode& root);
    void bind(YamlNode& alias, AliasBindings::BoundAnchor bound);

    bool read_ = false;
    bool names_read_ = false;
    bool ids_may_stand_;
    std::uint32_t reads_ = 0;
    std::uint32_t aliases_ = 0;
    std::uint32_t last_id_ = 0;
    std::unordered_map<std::uint32_t, std::uint32_t> anchor_of_;  // alias id -> anchor id
    std::unordered_map<std::uint32_t, std::uint32_t> bound_;      // anchor id -> aliases bound to it
    SeededMap<std::string, std::uint32_t> named_;                // alias name -> aliases of that name
    SeededSet<std::string> anchor_names_;                        // every anchor name the document may hold
};

}  // namespace ostrel
