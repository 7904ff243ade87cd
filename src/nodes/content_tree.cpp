#include "nodes/content_tree.hpp"

#include <cstring>
#include <utility>

#include "common/hash.hpp"
#include "decode/grammar_walk.hpp"
#include "nodes/line_starts.hpp"
#include "scanner/scanner.hpp"

namespace ostrel {

namespace {

// The builder the grammar walk drives to make content trees. Positions
// follow the composer's rules (composer.cpp) exactly: a scalar ends where
// its event ends, an empty node sits zero-width at the event that ends it
// (or at its dash, its key, the ":" of its pair), an absent key or value
// has all-zero positions, and a collection ends where its last-ending child
// ends, else at its own start.
class ContentBuilder {
public:
    using Node = ContentNode;
    using Pair = ContentPair;
    using TagValue = std::string_view;
    using Props = NodeProperties<TagValue>;
    using Pairs = std::vector<ContentPair>;
    using Items = std::vector<ContentNode>;

    ContentBuilder(std::string_view text, ContentTree& tree) : text_(text), tree_(tree) {}

    std::optional<ComposeError> error;

    bool fail(GrammarFault fault, Span span, std::string_view detail) {
        error = ComposeError{grammar_message(fault, detail), span};
        return false;
    }

    // ---- Documents. ----
    ContentNode& add_document(bool) { return tree_.documents.emplace_back(); }
    void drop_document() { tree_.documents.pop_back(); }
    void empty_document(ContentNode& root, const YamlEvent& ending) { place_empty(root, ending); }
    void end_document(ContentNode&, bool) {}
    void directives(std::span<const YamlEvent>) {}
    void reset_document() { anchor_names_.clear(); }

    // ---- Nodes. ----
    // A tag is kept as the document's "%TAG" handles make it, as the plain
    // decoder reads it; as written when the document declares none.
    void tag(std::string_view& value, const YamlEvent& ev, const TagHandles& handles) {
        if (handles.empty()) {
            value = keep(ev.text);
            return;
        }
        expand_tag(handles, ev.text.view(), expanded_);
        value = tree_.arena->copy(expanded_);
    }

    void scalar(YamlEvent& ev, const Props*, ContentNode& out) {
        out.kind = NodeType::Scalar;
        out.style = ev.style;
        out.text = keep(ev.text);
        if (out.text == "<<") tree_.merge_keys = true;
        out.span = ev.span;
        set_end(out, ev.end, advance({ev.span.line, ev.span.column}, ev.span.offset, ev.end));
    }

    bool alias(YamlEvent& ev, ContentNode& out) {
        if (!anchor_names_.contains(ev.text.view())) return fail(GrammarFault::UnknownAlias, ev.span, ev.text.view());
        tree_.anchors = true;
        out.kind = NodeType::Alias;
        out.text = keep(ev.text);
        out.span = ev.span;
        set_end(out, ev.span.offset, {ev.span.line, ev.span.column});
        return true;
    }

    void property_node(const Props&, const YamlEvent& at, ContentNode& out) { place_empty(out, at); }

    bool finish(const Props& props, ContentNode& out) {
        if (props.tag) {
            out.tag = props.tag_value;
            if (out.tag->find("merge") != std::string_view::npos) tree_.merge_keys = true;
        }
        if (props.anchor) {
            // Known to aliases only once the node is complete, as in the composer.
            tree_.anchors = true;
            out.anchor = keep(props.anchor->text);
            anchor_names_.insert(*out.anchor);
        }
        return true;
    }

    // ---- Collections. ----
    Pairs begin_mapping() { return {}; }
    ContentPair& add_pair(Pairs& pairs) { return pairs.emplace_back(); }
    bool end_pair(Pairs&, ContentPair& pair, Span, bool) {
        note_key(pair.key);
        return true;
    }
    bool end_mapping(Pairs&& pairs, const YamlEvent& start, const Props&, ContentNode& out) {
        const ContentNode* last = nullptr;
        for (const ContentPair& pair : pairs) {
            last = later_end(last, &pair.key);
            last = later_end(last, &pair.value);
        }
        out.kind = NodeType::Mapping;
        out.children = in_arena(pairs);
        out.count = static_cast<std::uint32_t>(pairs.size());
        finish_collection(out, start, last);
        return true;
    }
    bool single_pair(ContentNode&& key, ContentNode&& value, Span, const Span* place, bool, ContentNode& out) {
        // Placed zero-width where the pair begins: its ":", its Key event or
        // its key node.
        note_key(key);
        const Span at = place ? *place : key.span;
        const LinePosition at_position =
            place ? LinePosition{place->line, place->column} : LinePosition{key.span.line, key.span.column};
        std::vector<ContentPair> pair(1, ContentPair{key, value});
        out = ContentNode();
        out.kind = NodeType::Mapping;
        out.children = in_arena(pair);
        out.count = 1;
        out.span = at;
        set_end(out, at.offset, at_position);
        return true;
    }

    Items begin_sequence() { return {}; }
    ContentNode& add_item(Items& items) { return items.emplace_back(); }
    void drop_item(Items& items) { items.pop_back(); }
    void end_sequence(Items&& items, const YamlEvent& start, const Props&, ContentNode& out) {
        const ContentNode* last = nullptr;
        for (const ContentNode& item : items) last = later_end(last, &item);
        out.kind = NodeType::Sequence;
        out.children = in_arena(items);
        out.count = static_cast<std::uint32_t>(items.size());
        finish_collection(out, start, last);
    }
    void dash_item(ContentNode&, Span) {}

    // ---- Empty nodes. ----
    void absent(ContentNode&) {}  // all-zero positions
    void empty_at(ContentNode& node, Span span) {
        node.span = span;
        set_end(node, span.offset, {span.line, span.column});
    }
    void empty_like(ContentNode& node, const ContentNode& key) {
        node.span = key.span;
        set_end(node, key.span.offset, {key.span.line, key.span.column});
    }

private:
    // The text of an event as the tree keeps it: borrowed from the composed
    // text, or copied into the arena when the scanner made it.
    std::string_view keep(const Text& text) {
        if (text.owned()) return tree_.arena->copy(text.view());
        return text.view();
    }

    template <class T>
    const T* in_arena(const std::vector<T>& items) {
        if (items.empty()) return nullptr;
        T* copy = tree_.arena->allocate_array<T>(items.size());
        std::memcpy(static_cast<void*>(copy), items.data(), items.size() * sizeof(T));
        return copy;
    }

    void note_key(const ContentNode& key) {
        if (key.is_collection()) tree_.collection_keys = true;
    }

    // The position of `to`, counted from `from` at `at`: a line after each
    // LF, CR LF or lone CR, a column per character (the rules of LineStarts,
    // without its table: scalars are short).
    LinePosition advance(LinePosition at, std::uint32_t from, std::uint32_t to) const {
        const char* const base = text_.data();
        const std::size_t size = text_.size();
        if (to > size) to = static_cast<std::uint32_t>(size);
        for (std::size_t i = from; i < to; ++i) {
            const char c = base[i];
            if (c == '\n' || (c == '\r' && (i + 1 >= size || base[i + 1] != '\n'))) {
                ++at.line;
                at.column = 0;
            } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
                ++at.column;
            }
        }
        return at;
    }

    static void set_end(ContentNode& node, std::uint32_t offset, LinePosition position) {
        node.end_offset = offset;
        node.end_line = position.line;
        node.end_column = position.column;
    }

    static const ContentNode* later_end(const ContentNode* best, const ContentNode* node) {
        return !best || node->end_offset > best->end_offset ? node : best;
    }

    // Where an event stands (the composer's event_position): the MappingStart
    // and Key put before a key that begins with an anchor, tag, alias or flow
    // collection carry the key's line and column but the ":" offset.
    LinePosition event_position(const YamlEvent& ev) {
        const bool mixed =
            (ev.kind == EventKind::MappingStart && !ev.flow()) || (ev.kind == EventKind::Key && !ev.explicit_key());
        if (mixed) {
            if (!line_starts_) line_starts_.emplace(text_);
            return line_starts_->position_of(ev.span.offset);
        }
        return {ev.span.line, ev.span.column};
    }

    void place_empty(ContentNode& node, const YamlEvent& at) {
        node.span = at.span;
        set_end(node, at.span.offset, event_position(at));
    }

    void finish_collection(ContentNode& out, const YamlEvent& start, const ContentNode* last) {
        out.span = start.span;
        if (last && last->end_offset > start.span.offset) {
            out.end_offset = last->end_offset;
            out.end_line = last->end_line;
            out.end_column = last->end_column;
        } else {
            set_end(out, start.span.offset, event_position(start));
        }
    }

    std::string_view text_;
    std::optional<LineStarts> line_starts_;  // made when first needed
    ContentTree& tree_;
    SeededSet<std::string_view> anchor_names_;  // of the current document
    std::string expanded_;                      // the last tag expanded
};

}  // namespace

std::expected<ContentTree, ComposeError> compose_content(std::string_view text) {
    Scanner scanner = new_scanner(text, 0, false);
    auto scanned = scan_events(scanner);
    if (!scanned) return std::unexpected(ComposeError{std::move(scanned.error().message), scanned.error().span});
    ContentTree tree;
    tree.arena = std::make_unique<Arena>(text.size());
    std::optional<ComposeError> failed;
    {
        ContentBuilder builder(text, tree);
        GrammarWalk<ContentBuilder> walk(builder, *scanned);
        if (!walk.walk_stream()) failed = std::move(builder.error);
    }
    recycle_event_list(std::move(*scanned));
    if (failed) return std::unexpected(std::move(*failed));
    return tree;
}

}  // namespace ostrel
