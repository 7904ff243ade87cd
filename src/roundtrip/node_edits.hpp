// The tree side of editing round-trip documents: what a replacing node
// keeps of the node it replaces, which aliases an edit would take from the
// definition they are bound to, the edits that only the trees take part in
// (making an alias, setting an anchor, deleting mapping pairs), and the
// checks on names and comment texts that must read back as they were set.
//
// An alias stands for the definition of its name completed last before it
// (nodes/alias_bindings.hpp), and a name may be defined more than once. An
// edit that took an alias's definition away would leave it with an earlier
// definition of its name, which the written text then reads instead, or
// with none, and the text would not load. Every edit that removes anchored
// nodes, or an anchor, is therefore checked before it changes anything, and
// refused when some alias that stays is bound to what goes; a refused edit
// changes nothing. Taking nodes away never changes the binding of an alias
// whose definition stays (what remains keeps its order), so that check is
// all an edit that only removes needs. The one edit that adds a definition,
// setting an anchor, may also take the aliases of the new name that follow
// it: it compares every binding with the anchor set and without.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nodes/node_path.hpp"
#include "nodes/yaml_node.hpp"
#include "roundtrip/scalar_forms.hpp"

namespace ostrel {

class AliasLedger;

// Replaces `target` by `fresh` in place, keeping of the old node its comment
// lines above and below, its inline comment and the spaces before it, the
// spaces before a value on its line, its anchor and tag, and the file it is
// written in; on a document root (`root`) also its directives, "---" and
// byte-order mark. Of a directive's result it keeps these as written with
// the directive (`IncludeSource::marks`), no tag; the anchor kept keeps its
// id in the alias ledger. The result is `modified`. The old node is returned
// (to free, or to put back).
YamlNode replace_keeping_properties(YamlNode& target, YamlNode&& fresh, bool root);

// A block scalar written as it was read keeps the comment of its header line
// ("|  # note") in its source alone, which is no longer written once the node
// is marked modified. `header_comment_in_source` is that comment while the
// node is unmodified and has no inline comment of its own;
// `keep_header_comment` makes it the node's inline comment, which the writer
// puts back on the header line: every edit that marks such a node modified
// without replacing it calls it first.
std::optional<RawHeaderComment> header_comment_in_source(const YamlNode& node) noexcept;
void keep_header_comment(YamlNode& node);

// Some node at or below `node` (keys included) carries an anchor.
bool has_anchor_within(const YamlNode& node);

// Some node at or below `node` is an alias.
bool has_alias_within(const YamlNode& node);

// What an edit is about to take out of a document, as far as aliases are
// concerned.
struct Removal {
    enum class Scope : std::uint8_t {
        Subtree,  // the node and everything below it go
        Content,  // the node's content goes (an alias, or what is below it), the node stays in its place with its
                  // anchor: a value replaced under the carry-over rule
        Anchor,   // only the node's anchor goes (renamed or cleared)
    };
    const YamlNode* node;
    Scope scope;
};

// The name of the first alias (in document order) of the document `root`
// that the removals leave in place but that is bound to a definition they
// take away; none when the edit keeps every binding. Asked before the change.
// When nothing removed carries an anchor this costs a scan of the removed
// material, else a walk of the document; the document's alias ledger
// (roundtrip/alias_ledger.hpp) gives the same answer without the walk.
std::optional<std::string> alias_losing_definition(const YamlNode& root, std::span<const Removal> removals);

// Why the trees refused an edit. A refused edit leaves them exactly as they
// were, every `modified` mark and key index included (the caller keeps its
// own marks, such as the document's `edited`).
struct EditRefusal {
    enum class Reason : std::uint8_t {
        StaleNode,            // the path leads to no node
        NoAnchor,             // no node carries the anchor `name`
        AliasCycle,           // the alias would stand inside the node anchored `name`
        AliasBeforeAnchor,    // the alias would come before that node, or not be bound to it
        AliasReplacesAnchor,  // the node replaced carries the anchor `name`, to which other aliases are bound
        DanglingAlias,        // the pairs deleted carry the anchor `name`, to which other aliases are bound
        AnchorRenamed,        // the node's anchor, to which the aliases `name` are bound, would get another name
        AnchorRemoved,        // the node's anchor, to which the aliases `name` are bound, would go
        AnchorTakesAlias,     // the node's new anchor `name` would bind an alias now bound elsewhere, or unbound
        AnchorUnwritten,      // the node is written as the directive `name` that produced it: no anchor of its own
    };
    Reason reason;
    std::string name;  // the anchor name the refusal is about (AnchorUnwritten: the directive's tag)
};
using EditResult = std::expected<void, EditRefusal>;

// Turns the node that `path` leads to from `root` into the alias "*name" of
// the first node (in path order) anchored `name` (its own anchor or its
// directive's). The alias takes the node's place, position, comments and
// layout (its document's directives, marker and byte-order mark on a root;
// for a directive's result, those written with the directive), but not its
// anchor, tag ("!!int *x" does not load) or directive source (the include it
// stood for would be written over), and is marked `modified`. Refused when no node carries the anchor,
// when the node is that node or lies inside it, when the alias would not
// come after a definition of the name, when the path leads nowhere, or when
// the node replaced holds a definition that other aliases are bound to.
// `aliases`: the document's alias ledger, which the edit keeps up; none:
// the document keeps none.
EditResult make_alias_at(YamlNode& root, const NodePath& path, std::string_view name,
                         AliasLedger* aliases = nullptr);

// Gives `node`, in the tree of `root`, the anchor `name` (none: clears its
// anchor) and marks it `modified`. Refused when an alias would then stand
// for another definition than before: one bound to the node's anchor
// (AnchorRenamed, AnchorRemoved), or one after the node that the new name
// would bind (AnchorTakesAlias); and when a directive produced the node and
// no file holds its content (AnchorUnwritten): the directive is written in
// its place, with the directive's own anchor, which edits keep. The root of
// an included file takes the anchor in that file. The name must be fit for
// an anchor, and the node no alias. `aliases`: as at make_alias_at.
EditResult set_anchor(YamlNode& root, YamlNode& node, std::optional<std::string> name,
                      AliasLedger* aliases = nullptr);

// Deletes the pairs in `slots` (nodes/slot_vector.hpp; distinct, each
// holding a pair) of `mapping`, a Mapping in the tree of `root`, marks the
// mapping `modified` and tells its key index. Refused (DanglingAlias) when an
// alias that stays is bound to a definition in the pairs removed. Nothing
// happens when `slots` is empty. `aliases`: as at make_alias_at.
EditResult delete_pairs(YamlNode& root, YamlNode& mapping, std::span<const std::size_t> slots,
                        AliasLedger* aliases = nullptr);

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
// carry the anchor `name` (their own, or their directive's).
std::uint32_t count_anchor_definitions(const YamlNode& root, std::string_view name, const YamlNode* except);

// Whether a node of `root` other than `except` carries the anchor `name`:
// count_anchor_definitions, skipped when the ledger (if given) knows the
// document holds no anchor of that name.
bool anchor_defined_elsewhere(YamlNode& root, std::string_view name, const YamlNode* except, AliasLedger* anchors);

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
