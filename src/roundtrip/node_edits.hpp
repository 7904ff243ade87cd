// The tree side of editing round-trip documents: what a replacing node
// keeps of the node it replaces, which aliases an edit would leave without
// their anchor, the edits that only the trees take part in (making an alias,
// deleting mapping pairs), and the checks on names and comment texts that
// must read back as they were set.
//
// Every edit that removes nodes keeps what it removed until it is sure the
// result still loads: an alias whose anchor went away (or now comes only
// after it) would be written as "*name" with nothing to read it by. Such an
// edit is undone (the removed nodes are put back where they were, every mark
// as before) and refused. Only removed material that carries an anchor can
// do that harm, so edits that remove none skip the check and copy nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nodes/node_path.hpp"
#include "nodes/yaml_node.hpp"

namespace ostrel {

// Replaces `target` by `fresh` in place, keeping of the old node its comment
// lines above and below, its inline comment and the spaces before it, the
// spaces before a value on its line, its anchor and tag; on a document root
// (`root`) also its directives, "---" and byte-order mark. The result is
// `modified`. The old node is returned (to free, or to put back).
YamlNode replace_keeping_properties(YamlNode& target, YamlNode&& fresh, bool root);

// Some node at or below `node` (keys included) carries an anchor.
bool has_anchor_within(const YamlNode& node);

// Some node at or below `node` is an alias.
bool has_alias_within(const YamlNode& node);

// Per alias name, how many aliases of the document are bound to nothing:
// no definition of the name precedes them (nodes/alias_bindings.hpp).
using UnboundAliases = std::unordered_map<std::string, std::uint32_t>;
UnboundAliases unbound_aliases(const YamlNode& root);

// A name that has more unbound aliases in `after` than in `before`, if any.
std::optional<std::string> newly_unbound(const UnboundAliases& before, const UnboundAliases& after);

// The check of one edit against aliases left unbound: made before the
// change with whether the change removes anchored material, asked after it.
// Documents without aliases, and edits that remove no anchor, cost one scan
// of the removed material and nothing more.
class AliasGuard {
public:
    AliasGuard(const YamlNode& root, bool removes_anchors) : active_(removes_anchors && has_alias_within(root)) {
        if (active_) before_ = unbound_aliases(root);
    }
    // The name of an alias the change left unbound, or none.
    std::optional<std::string> check(const YamlNode& root) const {
        if (!active_) return std::nullopt;
        return newly_unbound(before_, unbound_aliases(root));
    }

private:
    bool active_;
    UnboundAliases before_;
};

// Why the trees refused an edit. A refused edit leaves them exactly as they
// were, every `modified` mark and key index included (the caller keeps its
// own marks, such as the document's `edited`).
struct EditRefusal {
    enum class Reason : std::uint8_t {
        StaleNode,            // the path leads to no node
        NoAnchor,             // no node carries the anchor `name`
        AliasCycle,           // the alias would stand inside the node anchored `name`
        AliasBeforeAnchor,    // the alias would come before that node, or not be bound to it
        AliasReplacesAnchor,  // the node replaced carries the anchor `name`, which other aliases still use
        DanglingAlias,        // the pairs deleted carry the anchor `name`, which other aliases still use
    };
    Reason reason;
    std::string name;  // the anchor name the refusal is about
};
using EditResult = std::expected<void, EditRefusal>;

// Turns the node that `path` leads to from `root` into the alias "*name" of
// the first node (in path order) anchored `name`. The alias takes the node's
// place, position, comments and layout (its document's directives, marker
// and byte-order mark on a root), but not its anchor, tag ("!!int *x" does
// not load) or directive source (the include it stood for would be written
// over), and is marked `modified`. Refused when no node carries the anchor,
// when the node is that node or lies inside it, when the alias would not
// come after a definition of the name, when the path leads nowhere, or when
// the node replaced held an anchor that other aliases still need.
EditResult make_alias_at(YamlNode& root, const NodePath& path, std::string_view name);

// Deletes the pairs in `slots` (nodes/slot_vector.hpp; distinct, each
// holding a pair) of `mapping`, a Mapping in the tree of `root`, marks the
// mapping `modified` and tells its key index. Refused (DanglingAlias) when a
// removed anchor is still used by an alias, which then finds no definition.
// Nothing happens when `slots` is empty.
EditResult delete_pairs(YamlNode& root, YamlNode& mapping, std::span<const std::size_t> slots);

// Whether a node removed from a collection may stay in its hole until the
// holes are closed (nodes/slot_vector.hpp), rather than be freed at once:
// it holds little (a scalar or alias whose text is the loaded text's, or
// nothing), so keeping it costs less than reading it again. A collection or
// a text of its own may be large, and goes at once.
bool stays_in_hole(const YamlNode& node) noexcept;

// The node that `path` leads to from `root` was changed in place (or changed
// and put back): when it is a mapping key, that mapping's key index is
// dropped, since it may have been built from the key as it stood in between.
void drop_key_index_for(const YamlNode& root, const NodePath& path) noexcept;

// How many nodes at or below `root` (keys included), other than `except`,
// carry the anchor `name`.
std::uint32_t count_anchor_definitions(const YamlNode& root, std::string_view name, const YamlNode* except);

// The first character of an anchor name that cannot stand in one: a NUL,
// tab, line feed, carriage return, space, a flow indicator, or a character a
// YAML stream may not hold. Its code point, or none.
std::optional<char32_t> refused_anchor_char(std::string_view name);

// The first character of a comment text that a comment line cannot hold: a
// line break (unless `breaks_allowed`) or a character a YAML stream may not
// hold. Its code point, or none.
std::optional<char32_t> refused_comment_char(std::string_view text, bool breaks_allowed);

// A comment text as lines: split at LF, CR and CR LF, empty pieces kept (the
// empty text is one empty line).
std::vector<std::string> split_comment_lines(std::string_view text);

// `text` as a debugging representation writes a string: in `quote`, with
// quotes, backslashes and control characters escaped.
std::string escaped_repr(std::string_view text, char quote);

}  // namespace ostrel
