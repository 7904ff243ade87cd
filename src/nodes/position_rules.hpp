// Where composed nodes stand: the position rules shared by the two builders
// of node trees that the grammar walk (decode/grammar_walk.hpp) drives, the
// composer (composer.cpp, YamlNode trees) and the content-tree builder
// (content_tree.cpp, ContentNode trees). Written once, so that the two trees
// of one text agree node for node.
//
// A node's place is its span (where it begins) and its end fields
// (end_offset, end_line, end_column):
//   - a scalar begins and ends where its event does;
//   - an alias sits zero-width at its "*";
//   - an empty node sits zero-width: at the event that ends it ("---" alone,
//     a node that is only an anchor or a tag), at its dash ("- " alone), at
//     the Key event or ":" of its flow pair, or at its key's place;
//   - a collection begins at its start event and ends where its last-ending
//     child ends, or at its own start when no child ends later (empty, or
//     only absent children);
//   - a flow single-pair mapping ("[a: b]") sits zero-width where the pair
//     begins: its ":", its Key event or its key node;
//   - an absent key or value keeps all-zero positions (the builder's
//     `absent` hook, which may stamp a file id, leaves them so).
//
// PositionRules is the base of each builder (CRTP), and the node types it
// is made for are the builder's types. It answers the walk's hooks that only
// place nodes (empty_document, property_node, empty_at, empty_like) and
// places what the builder creates in the others (scalar, alias,
// end_mapping, end_sequence, single_pair). The builder supplies node
// creation and how its text counts positions:
//   void scalar_content(YamlEvent&, Node&)      kind, text and style of a scalar
//   bool alias_content(YamlEvent&, Node&)       of an alias; false when refused (recorded)
//   void mapping_content(Pairs&&, const YamlEvent& start, Node&)
//   void sequence_content(Items&&, const YamlEvent& start, Node&)
//                                               children moved or copied whole:
//                                               the last-ending one is still read
//   void pair_content(Node&& key, Node&& value, bool explicit_key, Node& out)
//                                               a single-pair mapping; `out` may
//                                               hold the husk of the key's node
//   LinePosition position_of(std::uint32_t offset)          anywhere in the text
//   LinePosition position_from(LinePosition known, std::uint32_t from, std::uint32_t offset)
//                                               `offset` counted on from `from`,
//                                               which stands at `known`
// The hooks may be private if the builder befriends its PositionRules.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "common/span.hpp"
#include "decode/grammar_walk.hpp"
#include "nodes/line_starts.hpp"
#include "scanner/events.hpp"

namespace ostrel {

template <class Builder, class NodeType, class PairType, class TagValueType>
class PositionRules {
public:
    using Node = NodeType;
    using Pair = PairType;
    using Pairs = std::vector<Pair>;
    using Items = std::vector<Node>;
    using TagValue = TagValueType;
    using Props = NodeProperties<TagValue>;

    // ---- Nodes. ----
    void empty_document(Node& root, const YamlEvent& ending) { place_empty(root, ending); }

    void scalar(YamlEvent& ev, const Props*, Node& out) {
        self().scalar_content(ev, out);  // may take the event's text, not its place
        out.span = ev.span;
        set_end(out, ev.end, self().position_from({ev.span.line, ev.span.column}, ev.span.offset, ev.end));
    }

    bool alias(YamlEvent& ev, Node& out) {
        if (!self().alias_content(ev, out)) return false;
        zero_width_at(out, ev.span);
        return true;
    }

    void property_node(const Props&, const YamlEvent& at, Node& out) { place_empty(out, at); }

    // ---- Collections. ----
    bool end_mapping(Pairs&& pairs, const YamlEvent& start, const Props&, Node& out) {
        const Node* last = nullptr;
        for (const Pair& pair : pairs) {
            last = later_end(last, &pair.key);
            last = later_end(last, &pair.value);
        }
        // `last` points into `pairs`: the builder takes the children over
        // without moving them one by one (a moved vector keeps its buffer).
        self().mapping_content(std::move(pairs), start, out);
        finish_collection(out, start, last);
        return true;
    }

    void end_sequence(Items&& items, const YamlEvent& start, const Props&, Node& out) {
        const Node* last = nullptr;
        for (const Node& item : items) last = later_end(last, &item);
        self().sequence_content(std::move(items), start, out);
        finish_collection(out, start, last);
    }

    bool single_pair(Node&& key, Node&& value, Span, const Span* place, bool explicit_key, Node& out) {
        // Placed zero-width where the pair begins: its ":", its Key event or
        // its key node.
        const Span at = place ? *place : key.span;
        self().pair_content(std::move(key), std::move(value), explicit_key, out);
        zero_width_at(out, at);
        return true;
    }

    // ---- Empty nodes. ----
    void empty_at(Node& node, Span span) { zero_width_at(node, span); }
    void empty_like(Node& node, const Node& key) { zero_width_at(node, key.span); }

private:
    Builder& self() { return static_cast<Builder&>(*this); }

    static void set_end(Node& node, std::uint32_t offset, LinePosition position) {
        node.end_offset = offset;
        node.end_line = position.line;
        node.end_column = position.column;
    }

    static void zero_width_at(Node& node, Span span) {
        node.span = span;
        set_end(node, span.offset, {span.line, span.column});
    }

    static const Node* later_end(const Node* best, const Node* node) {
        return !best || node->end_offset > best->end_offset ? node : best;
    }

    // Where an event stands. The MappingStart and Key that the scanner puts
    // before a key beginning with an anchor, tag, alias or flow collection
    // carry the key's line and column but the ":" offset; the offset rules.
    LinePosition event_position(const YamlEvent& ev) {
        const bool mixed =
            (ev.kind == EventKind::MappingStart && !ev.flow()) || (ev.kind == EventKind::Key && !ev.explicit_key());
        if (mixed) return self().position_of(ev.span.offset);
        return {ev.span.line, ev.span.column};
    }

    // An empty node zero-width at an event.
    void place_empty(Node& node, const YamlEvent& at) {
        node.span = at.span;
        set_end(node, at.span.offset, event_position(at));
    }

    void finish_collection(Node& out, const YamlEvent& start, const Node* last) {
        out.span = start.span;
        if (last && last->end_offset > start.span.offset) {
            out.end_offset = last->end_offset;
            out.end_line = last->end_line;
            out.end_column = last->end_column;
        } else {
            set_end(out, start.span.offset, event_position(start));
        }
    }
};

}  // namespace ostrel
