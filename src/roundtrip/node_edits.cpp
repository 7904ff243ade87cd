#include "roundtrip/node_edits.hpp"

#include <algorithm>
#include <cstdio>
#include <new>
#include <unordered_set>
#include <utility>

#include "common/utf8.hpp"
#include "nodes/alias_bindings.hpp"
#include "nodes/key_index.hpp"
#include "nodes/tree_walk.hpp"
#include "roundtrip/alias_ledger.hpp"
#include "roundtrip/include_texts.hpp"
#include "roundtrip/scalar_forms.hpp"

namespace ostrel {

namespace {

// A character a YAML stream may not hold, at the start of `text`.
std::optional<char32_t> refused_at(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    return utf8::refused_code_point(p, p + text.size());
}

EditResult refuse(EditRefusal::Reason reason, std::string_view name) {
    return std::unexpected(EditRefusal{reason, std::string(name)});
}

// Where a path step stands among its parent's entries, for ordering an
// anchor before an alias: an item's index, or the index of the pair that a
// key step addresses; none (after everything) when it addresses nothing.
std::optional<std::size_t> step_position(const YamlNode* parent, const PathSegment& segment) {
    if (const auto* index = std::get_if<IndexSegment>(&segment)) return index->position;
    if (!parent || !parent->is(NodeType::Mapping)) return std::nullopt;
    if (const auto* key = std::get_if<KeySegment>(&segment)) return find_key_pair(*parent, key_name(*key), key->rank);
    const auto& key_node = std::get<KeyNodeSegment>(segment);
    return find_key_pair(*parent, key_name(key_node), key_node.rank);
}

// The alias "*name" that takes the place of `node`: what it keeps of it is
// listed at make_alias_at. In place of a directive's result it keeps what
// was written with the directive, and stands where the directive stood.
YamlNode alias_in_place_of(const YamlNode& node, std::string_view name) {
    YamlNode alias;
    alias.kind = NodeKind(std::in_place_type<AliasContent>, AliasContent{Text::own(name)});
    alias.style = node.style;
    alias.explicit_key = node.explicit_key;
    if (node.source) {
        const DirectiveMarks& marks = *node.source->marks;
        alias.span = directive_span(node);
        alias.end_offset = alias.span.offset;
        alias.end_line = alias.span.line;
        alias.end_column = alias.span.column;
        alias.comments = marks.comments;
        alias.explicit_start = marks.explicit_start;
        alias.directives = marks.directives;
        alias.leading_bom = marks.leading_bom;
    } else {
        alias.span = node.span;
        alias.end_offset = node.end_offset;
        alias.end_line = node.end_line;
        alias.end_column = node.end_column;
        alias.comments = node.comments;
        alias.explicit_start = node.explicit_start;
        alias.directives = node.directives;
        alias.leading_bom = node.leading_bom;
    }
    alias.comments.raw.reset();
    alias.comments.modified = true;
    return alias;
}

}  // namespace

EditResult make_alias_at(YamlNode& root, const NodePath& path, std::string_view name, AliasLedger* aliases) {
    const std::optional<NodePath> anchored = anchor_definition_path(root, name);
    if (!anchored) return refuse(EditRefusal::Reason::NoAnchor, name);
    const NodePath& a = *anchored;
    const NodePath& p = path;
    // The anchor must come before the alias in the order the paths walk the
    // tree: below the step where the two paths part, the anchor's entry
    // first. A path that the other one extends is a cycle or comes first.
    const std::size_t common =
        static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), p.begin(), p.end()).first - a.begin());
    if (common == a.size()) return refuse(EditRefusal::Reason::AliasCycle, name);
    if (common == p.size()) return refuse(EditRefusal::Reason::AliasBeforeAnchor, name);
    const YamlNode* parent = walk_path(root, NodePath(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(common)));
    const auto anchor_at = step_position(parent, a[common]);
    const auto alias_at = step_position(parent, p[common]);
    if (!anchor_at || (alias_at && *anchor_at >= *alias_at)) return refuse(EditRefusal::Reason::AliasBeforeAnchor, name);
    YamlNode* node = walk_path(root, path);
    if (!node) return refuse(EditRefusal::Reason::StaleNode, name);
    // Every other alias keeps its own definition.
    const Removal replaced{node, Removal::Scope::Subtree};
    const auto lost = aliases ? aliases->alias_losing_definition(root, std::span(&replaced, 1))
                              : alias_losing_definition(root, std::span(&replaced, 1));
    if (lost) return refuse(EditRefusal::Reason::AliasReplacesAnchor, *lost);

    YamlNode old = std::exchange(*node, alias_in_place_of(*node, name));
    // The alias must find a definition of its name before it, in its own
    // file (one written on a directive too: the text loads, the alias reads
    // None).
    const auto bound = AliasBindings::of_document(root).bound_anchor(*node);
    drop_key_index_for(root, path);
    if (!bound) {
        *node = std::move(old);
        return refuse(EditRefusal::Reason::AliasBeforeAnchor, name);
    }
    if (aliases) {
        aliases->aliases_removed(old);
        aliases->alias_made(*node, bound);
    }
    return {};
}

EditResult set_anchor(YamlNode& root, YamlNode& node, std::optional<std::string> name, AliasLedger* aliases) {
    if (name == node.anchor) {
        keep_header_comment(node);
        node.comments.modified = true;
        return {};
    }
    // A directive's result is written as the directive; only the root of an
    // included file has a text of its own to carry an anchor.
    if (node.source && !content_file(*node.source)) {
        return refuse(EditRefusal::Reason::AnchorUnwritten, node.source->tag);
    }
    // The definition that goes can only move the aliases bound to it, and
    // the one that comes only those of its name: with neither, no binding
    // changes, which the ledger tells without a walk.
    const bool loses_bound = aliases && node.anchor && aliases->aliases_bound_to_anchor(root, node) != 0;
    if (!name && loses_bound) {
        // Clearing adds no definition: the aliases bound to this one, all of
        // its name, would stand for another one or none.
        return refuse(EditRefusal::Reason::AnchorRemoved, *node.anchor);
    }
    if (aliases && !loses_bound && (!name || !aliases->holds_alias_named(root, *name))) {
        // Nothing to compare.
    } else if (aliases ? aliases->may_hold_aliases(root) : has_alias_within(root)) {
        // The only edit that adds a definition: compared binding by binding
        // with the anchor set, since a new definition takes the aliases of
        // its name that follow it. Nothing moves, so the aliases are the
        // same nodes before and after.
        const AliasBindings before = AliasBindings::of_document(root);
        std::swap(node.anchor, name);
        const AliasBindings after = AliasBindings::of_document(root);
        const YamlNode* moved = nullptr;
        for_each_node(root, [&](const YamlNode& n) {
            if (!n.is(NodeType::Alias) || before.bound_anchor(n) == after.bound_anchor(n)) return WalkStep::Enter;
            moved = &n;
            return WalkStep::Stop;
        });
        std::swap(node.anchor, name);
        if (moved) {
            const std::string_view alias_name = moved->alias_name().view();
            if (before.bound_anchor(*moved) != AliasBindings::BoundAnchor{&node, false}) {
                return refuse(EditRefusal::Reason::AnchorTakesAlias, alias_name);
            }
            return refuse(name ? EditRefusal::Reason::AnchorRenamed : EditRefusal::Reason::AnchorRemoved, alias_name);
        }
    }
    node.anchor = std::move(name);
    if (aliases && node.anchor) aliases->anchor_set(*node.anchor);
    keep_header_comment(node);
    node.comments.modified = true;
    return {};
}

EditResult delete_pairs(YamlNode& root, YamlNode& mapping, std::span<const std::size_t> slots,
                        AliasLedger* aliases) {
    if (slots.empty()) return {};
    auto& pairs = mapping.pairs();
    std::vector<Removal> removals;
    removals.reserve(2 * slots.size());
    for (std::size_t slot : slots) {
        const NodePair& pair = pairs.in_slot(slot);
        removals.push_back({&pair.key, Removal::Scope::Subtree});
        removals.push_back({&pair.value, Removal::Scope::Subtree});
    }
    const auto name =
        aliases ? aliases->alias_losing_definition(root, removals) : alias_losing_definition(root, removals);
    if (name) return refuse(EditRefusal::Reason::DanglingAlias, *name);
    KeyIndex* keys = existing_key_index(mapping);
    // A removed pair stays in its slot, unseen, and every other pair in its
    // own: nothing moves.
    for (std::size_t slot : slots) pairs.remove(slot);
    if (aliases) {
        for (std::size_t slot : slots) {
            aliases->aliases_removed(pairs.in_slot(slot).key);
            aliases->aliases_removed(pairs.in_slot(slot).value);
        }
    }
    mapping.comments.modified = true;
    if (keys) {
        try {
            for (std::size_t slot : slots) keys->erased(slot, pairs.in_slot(slot).key);
            // Closing the holes renumbers the slots the index holds.
            if (pairs.sparse()) keys->renumber(pairs);
        } catch (const std::bad_alloc&) {
            drop_key_index(mapping);
        }
    }
    for (std::size_t slot : slots) {
        const NodePair& pair = pairs.in_slot(slot);
        if (!stays_in_hole(pair.key) || !stays_in_hole(pair.value)) pairs.release(slot);
    }
    pairs.compact();
    return {};
}

bool stays_in_hole(const YamlNode& node) noexcept {
    if (const auto* scalar = std::get_if<ScalarContent>(&node.kind)) return !scalar->text.owned();
    if (const auto* alias = std::get_if<AliasContent>(&node.kind)) return !alias->name.owned();
    return node.is(NodeType::Null);
}

void drop_key_index_for(const YamlNode& root, const NodePath& path) noexcept {
    if (path.empty() || !std::holds_alternative<KeyNodeSegment>(path.back())) return;
    const YamlNode* mapping = &root;
    for (std::size_t i = 0; mapping && i + 1 < path.size(); ++i) mapping = step_path(*mapping, path[i]);
    if (mapping) drop_key_index(*mapping);
}

std::optional<RawHeaderComment> header_comment_in_source(const YamlNode& node) noexcept {
    if (node.comments.modified || node.comments.inline_comment || !node.comments.raw) return std::nullopt;
    return raw_header_comment(node.comments.raw->view());
}

void keep_header_comment(YamlNode& node) {
    if (const auto header = header_comment_in_source(node)) {
        node.comments.inline_comment = std::string(header->text);
        node.comments.inline_spaces = header->spaces;
    }
}

YamlNode replace_keeping_properties(YamlNode& target, YamlNode&& fresh, bool root) {
    // Copies, not moves: the old node may be put back as it was. A
    // directive's result is written as the directive: what stays in its
    // place is what was written with the directive, where it stood (its
    // content's anchor, tag and comments belong to the file that content
    // was read from, and go with it).
    const DirectiveMarks* marks = target.source ? &*target.source->marks : nullptr;
    const Comments& kept = marks ? marks->comments : target.comments;
    fresh.comments.head = kept.head;
    fresh.comments.inline_comment = kept.inline_comment;
    fresh.comments.inline_spaces = kept.inline_spaces;
    // The new value takes the comment of a block scalar's header line as
    // its own.
    if (const auto header = marks ? std::nullopt : header_comment_in_source(target)) {
        fresh.comments.inline_comment = std::string(header->text);
        fresh.comments.inline_spaces = header->spaces;
    }
    fresh.comments.value_pad = kept.value_pad;
    fresh.comments.foot = kept.foot;
    fresh.comments.modified = true;
    fresh.anchor = marks ? marks->anchor : target.anchor;
    fresh.anchor_id = marks ? marks->anchor_id : target.anchor_id;
    fresh.tag = marks ? std::nullopt : target.tag;
    // The value is written in the file of its place, and the anchor it keeps
    // binds the aliases of that file.
    fresh.span.file_id = marks ? directive_span(target).file_id : target.span.file_id;
    if (root) {
        // A root keeps what stands before its document: a tag may need its
        // %TAG directive, and the marker and byte-order mark are the file's.
        fresh.directives = marks ? marks->directives : target.directives;
        fresh.explicit_start = marks ? marks->explicit_start : target.explicit_start;
        fresh.leading_bom = marks ? marks->leading_bom : target.leading_bom;
    }
    YamlNode old = std::move(target);
    target = std::move(fresh);
    return old;
}

bool has_anchor_within(const YamlNode& node) {
    return any_node(node, [](const YamlNode& n) { return n.anchor.has_value(); });
}

bool has_alias_within(const YamlNode& node) {
    return any_node(node, [](const YamlNode& n) { return n.is(NodeType::Alias); });
}

std::optional<std::string> alias_losing_definition(const YamlNode& root, std::span<const Removal> removals) {
    // The definitions that go (a node's own anchor, and apart from those
    // the anchors written on directives), and the aliases that go with them
    // (which lose nothing).
    std::unordered_set<const YamlNode*> definitions_removed;
    std::unordered_set<const YamlNode*> directive_anchors_removed;
    std::unordered_set<const YamlNode*> aliases_removed;
    for (const Removal& removal : removals) {
        const YamlNode& top = *removal.node;
        if (removal.scope == Removal::Scope::Anchor) {
            if (top.anchor) definitions_removed.insert(&top);
            continue;
        }
        for_each_node(top, [&](const YamlNode& n) {
            if (n.is(NodeType::Alias)) {
                aliases_removed.insert(&n);
                return;
            }
            // A value replaced in place keeps the anchor written where it
            // stands: a directive's result leaves its content's anchor.
            const bool stays = &n == &top && removal.scope == Removal::Scope::Content;
            if (n.anchor && (!stays || n.source)) definitions_removed.insert(&n);
            if (directive_anchor(n) && !stays) directive_anchors_removed.insert(&n);
        });
    }
    if (definitions_removed.empty() && directive_anchors_removed.empty()) return std::nullopt;
    if (!has_alias_within(root)) return std::nullopt;
    const AliasBindings bindings = AliasBindings::of_document(root);
    std::optional<std::string> losing;
    for_each_node(root, [&](const YamlNode& n) {
        if (!n.is(NodeType::Alias) || aliases_removed.contains(&n)) return WalkStep::Enter;
        const auto bound = bindings.bound_anchor(n);
        if (!bound) return WalkStep::Enter;
        const auto& removed = bound->on_directive ? directive_anchors_removed : definitions_removed;
        if (!removed.contains(bound->node)) return WalkStep::Enter;
        losing.emplace(n.alias_name().view());
        return WalkStep::Stop;
    });
    return losing;
}

std::uint32_t count_anchor_definitions(const YamlNode& root, std::string_view name, const YamlNode* except) {
    std::uint32_t count = 0;
    for_each_node(root, [&](const YamlNode& n) {
        if (&n != except && defines_anchor(n, name)) ++count;
    });
    return count;
}

bool anchor_defined_elsewhere(YamlNode& root, std::string_view name, const YamlNode* except, AliasLedger* anchors) {
    if (anchors && !anchors->may_hold_anchor_named(root, name)) return false;
    return count_anchor_definitions(root, name, except) > 0;
}

std::optional<char32_t> refused_anchor_char(std::string_view name) {
    for (std::size_t i = 0; i < name.size();) {
        const char c = name[i];
        switch (c) {
            case '\0':
            case '\t':
            case '\n':
            case '\r':
            case ' ':
            case ',':
            case '[':
            case ']':
            case '{':
            case '}': return static_cast<char32_t>(c);
            default: break;
        }
        if (auto refused = refused_at(name.substr(i))) return refused;
        i += std::max<std::uint32_t>(1, utf8::decode_first(name.substr(i)).length);
    }
    return std::nullopt;
}

std::optional<char32_t> refused_comment_char(std::string_view text, bool breaks_allowed) {
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if ((c == '\n' || c == '\r') && !breaks_allowed) return static_cast<char32_t>(c);
        if (auto refused = refused_at(text.substr(i))) return refused;
        i += std::max<std::uint32_t>(1, utf8::decode_first(text.substr(i)).length);
    }
    return std::nullopt;
}

std::vector<std::string> split_comment_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    lines.emplace_back(text.substr(start));
    return lines;
}

std::string escaped_repr(std::string_view text, char quote) {
    std::string out(1, quote);
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Decoded d = utf8::decode_first(text.substr(i));
        const std::uint32_t length = std::max<std::uint32_t>(1, d.length);
        const char32_t code = d.length ? d.code : static_cast<unsigned char>(text[i]);
        switch (code) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\0': out += "\\0"; break;
            case '\\': out += "\\\\"; break;
            default:
                if (code == static_cast<char32_t>(quote)) {
                    out.push_back('\\');
                    out.push_back(quote);
                } else if (code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F) || code == 0xFFFE ||
                           code == 0xFFFF) {
                    char escape[16];
                    std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(code));
                    out += escape;
                } else {
                    out.append(text.substr(i, length));
                }
        }
        i += length;
    }
    out.push_back(quote);
    return out;
}

}  // namespace ostrel
