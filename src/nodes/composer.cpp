#include "nodes/composer.hpp"

#include <utility>

#include "decode/grammar_walk.hpp"
#include "nodes/comment_attachment.hpp"
#include "scanner/scanner.hpp"

namespace ostrel {

namespace {

// What the composer keeps of a tag while the node's content is read: the
// Tag event itself (NodeProperties holds it), as written.
struct TagAsWritten {};

// The builder the grammar walk drives to make node trees.
class NodeBuilder {
public:
    using Node = YamlNode;
    using Pair = NodePair;
    using TagValue = TagAsWritten;
    using Props = NodeProperties<TagValue>;
    using Pairs = std::vector<NodePair>;
    using Items = std::vector<YamlNode>;

    NodeBuilder(RoundTripComposer& composer, std::vector<YamlNode>& roots) : c_(composer), roots_(roots) {}

    std::optional<ComposeError> error;

    bool fail(GrammarFault fault, Span span, std::string_view detail) {
        error = ComposeError{grammar_message(fault, detail), span};
        return false;
    }

    // ---- Documents. ----
    YamlNode& add_document(bool explicit_start) {
        explicit_start_ = explicit_start;
        return roots_.emplace_back();
    }
    void drop_document() { roots_.pop_back(); }
    void empty_document(YamlNode& root, const YamlEvent& ending) { place_empty(root, ending); }
    void end_document(YamlNode& root, bool) {
        root.explicit_start = explicit_start_ || !c_.pending_directives.empty();
        root.directives = std::move(c_.pending_directives);
        c_.pending_directives.clear();
    }
    void directives(std::span<const YamlEvent> run) {
        for (const YamlEvent& ev : run) c_.pending_directives.emplace_back(ev.text.view());
    }
    void reset_document() { c_.anchor_names.clear(); }

    // ---- Nodes. ----
    void tag(TagAsWritten&, const YamlEvent&, const TagHandles&) {}

    void scalar(YamlEvent& ev, const Props*, YamlNode& out) {
        const ScalarStyle style = ev.style;
        out.kind.emplace<ScalarContent>(ScalarContent{std::move(ev.text), style});
        out.span = ev.span;
        set_end(out, ev.end, c_.line_starts.position_from({ev.span.line, ev.span.column}, ev.span.offset, ev.end));
        if ((style == ScalarStyle::Literal || style == ScalarStyle::Folded) && ev.span.offset < ev.end) {
            set_raw(out, ev.span.offset, ev.end);
        }
    }

    bool alias(YamlEvent& ev, YamlNode& out) {
        if (!c_.anchor_names.contains(ev.text.view())) return fail(GrammarFault::UnknownAlias, ev.span, ev.text.view());
        out.kind.emplace<AliasContent>(AliasContent{std::move(ev.text)});
        out.span = ev.span;
        set_end(out, ev.span.offset, {ev.span.line, ev.span.column});
        return true;
    }

    void property_node(const Props&, const YamlEvent& at, YamlNode& out) { place_empty(out, at); }

    bool finish(const Props& props, YamlNode& out) {
        if (props.tag) out.tag.emplace(props.tag->text.view());
        if (props.anchor) {
            // Known to aliases only once the node is complete: an alias
            // inside the anchored node to its own anchor is unknown.
            out.anchor.emplace(props.anchor->text.view());
            c_.anchor_names.insert(props.anchor->text.view());
        }
        return true;
    }

    // ---- Collections. ----
    Pairs begin_mapping() { return {}; }
    NodePair& add_pair(Pairs& pairs) { return pairs.emplace_back(); }
    bool end_pair(Pairs&, NodePair& pair, Span, bool explicit_key) {
        pair.key.explicit_key = explicit_key;
        return true;
    }
    bool end_mapping(Pairs&& pairs, const YamlEvent& start, const Props&, YamlNode& out) {
        const YamlNode* last = nullptr;
        for (const NodePair& pair : pairs) {
            last = later_end(last, &pair.key);
            last = later_end(last, &pair.value);
        }
        out.kind.emplace<MappingContent>(MappingContent{std::move(pairs)});
        finish_collection(out, start, last);
        return true;
    }
    bool single_pair(YamlNode&& key, YamlNode&& value, Span, const Span* place, bool explicit_key, YamlNode& out) {
        // Placed zero-width where the pair begins: its ":", its Key event or
        // its key node.
        // `out` may be the node the key was just moved out of ("[&a k: v]"),
        // still holding the husks of its properties.
        out = YamlNode();
        const Span at = place ? *place : key.span;
        const LinePosition at_position =
            place ? LinePosition{place->line, place->column} : LinePosition{key.span.line, key.span.column};
        key.explicit_key = explicit_key;
        MappingContent content;
        content.pairs.reserve(1);
        content.pairs.push_back(NodePair{std::move(key), std::move(value)});
        out.kind.emplace<MappingContent>(std::move(content));
        out.style = CollectionStyle::Flow;
        out.span = at;
        set_end(out, at.offset, at_position);
        return true;
    }

    Items begin_sequence() { return {}; }
    YamlNode& add_item(Items& items) { return items.emplace_back(); }
    void drop_item(Items& items) { items.pop_back(); }
    void end_sequence(Items&& items, const YamlEvent& start, const Props&, YamlNode& out) {
        const YamlNode* last = nullptr;
        for (const YamlNode& item : items) last = later_end(last, &item);
        out.kind.emplace<SequenceContent>(SequenceContent{std::move(items)});
        finish_collection(out, start, last);
    }
    void dash_item(YamlNode& item, Span dash) {
        if (item.span.line != dash.line) return;
        if (item.span.column > dash.column && !item.anchor && !item.tag &&
            (item.is(NodeType::Scalar) || item.is(NodeType::Alias) ||
             (item.is_collection() && item.style == CollectionStyle::Flow))) {
            item.comments.value_pad = item.span.column - dash.column - 1;
        }
        if (item.is(NodeType::Sequence) && item.style == CollectionStyle::Block) item.comments.compact = true;
    }

    // ---- Empty nodes. ----
    void absent(YamlNode& node) { node.span.file_id = c_.file_id; }  // all-zero positions
    void empty_at(YamlNode& node, Span span) {
        node.span = span;
        set_end(node, span.offset, {span.line, span.column});
    }
    void empty_like(YamlNode& node, const YamlNode& key) {
        node.span = key.span;
        set_end(node, key.span.offset, {key.span.line, key.span.column});
    }

private:
    static void set_end(YamlNode& node, std::uint32_t offset, LinePosition position) {
        node.end_offset = offset;
        node.end_line = position.line;
        node.end_column = position.column;
    }

    static const YamlNode* later_end(const YamlNode* best, const YamlNode* node) {
        return !best || node->end_offset > best->end_offset ? node : best;
    }

    // Where an event stands. The MappingStart and Key that the scanner puts
    // before a key beginning with an anchor, tag, alias or flow collection
    // carry the key's line and column but the ":" offset; the offset rules.
    LinePosition event_position(const YamlEvent& ev) const {
        const bool mixed =
            (ev.kind == EventKind::MappingStart && !ev.flow()) || (ev.kind == EventKind::Key && !ev.explicit_key());
        if (mixed) return c_.line_starts.position_of(ev.span.offset);
        return {ev.span.line, ev.span.column};
    }

    // A Null zero-width at an event.
    void place_empty(YamlNode& node, const YamlEvent& at) {
        node.span = at.span;
        set_end(node, at.span.offset, event_position(at));
    }

    // A collection ends where its last-ending child ends, or at its start
    // when no child ends later (empty, or only absent children).
    void finish_collection(YamlNode& out, const YamlEvent& start, const YamlNode* last) {
        out.span = start.span;
        out.style =
            start.kind != EventKind::SequenceEntry && start.flow() ? CollectionStyle::Flow : CollectionStyle::Block;
        if (last && last->end_offset > start.span.offset) {
            out.end_offset = last->end_offset;
            out.end_line = last->end_line;
            out.end_column = last->end_column;
        } else {
            set_end(out, start.span.offset, event_position(start));
        }
    }

    // The verbatim source of a block scalar: from its indicator through its
    // last consumed line break. The indentation the scanner consumed of the
    // line after it is not part of it; blanks ending the text are, as the
    // scalar's last line (empty, or content when indented enough).
    void set_raw(YamlNode& node, std::uint32_t start, std::uint32_t end) {
        const std::string_view text = c_.text;
        std::uint32_t stop = end;
        if (end < text.size()) {
            while (stop > start && text[stop - 1] == ' ') --stop;
            if (!(stop > start && (text[stop - 1] == '\n' || text[stop - 1] == '\r'))) stop = end;
        }
        auto boundary = [&](std::uint32_t at) {
            return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
        };
        if (!boundary(start) || !boundary(stop)) return;
        node.comments.raw.emplace(Text::borrow(text.substr(start, stop - start)));
    }

    RoundTripComposer& c_;
    std::vector<YamlNode>& roots_;
    bool explicit_start_ = false;
};

}  // namespace

RoundTripComposer new_roundtrip_composer(std::string_view text, std::span<const YamlEvent> events) {
    RoundTripComposer composer;
    composer.text = text;
    composer.file_id = events.empty() ? 0 : events.front().span.file_id;
    composer.line_starts = LineStarts(text);
    return composer;
}

std::expected<std::vector<YamlNode>, ComposeError> compose_stream(RoundTripComposer& composer,
                                                                  std::span<YamlEvent> events) {
    std::vector<YamlNode> roots;
    NodeBuilder builder(composer, roots);
    GrammarWalk<NodeBuilder> walk(builder, events);
    const bool composed = walk.walk_stream();
    composer.anchor_names.clear();  // its keys borrow the events' names
    if (!composed) return std::unexpected(std::move(*builder.error));
    return roots;
}

std::expected<std::vector<YamlNode>, ComposeError> parse_roundtrip_file(std::string_view text, std::uint32_t file_id) {
    Scanner scanner = new_scanner(text, file_id, true);
    auto scanned = scan_events(scanner);
    if (!scanned) return std::unexpected(ComposeError{std::move(scanned.error().message), scanned.error().span});
    std::vector<ScanComment> comments = scanner.take_comments();
    RoundTripComposer composer = new_roundtrip_composer(text, *scanned);
    auto roots = compose_stream(composer, *scanned);
    recycle_event_list(std::move(*scanned));
    if (!roots) return std::unexpected(std::move(roots.error()));
    attach_comments(*roots, std::move(comments), text, composer.line_starts);
    if (!roots->empty() && scanner.leading_bom()) roots->front().leading_bom = true;
    return roots;
}

std::expected<std::vector<YamlNode>, ComposeError> compose_documents(std::string_view text) {
    Scanner scanner = new_scanner(text, 0, false);
    auto scanned = scan_events(scanner);
    if (!scanned) return std::unexpected(ComposeError{std::move(scanned.error().message), scanned.error().span});
    RoundTripComposer composer = new_roundtrip_composer(text, *scanned);
    auto roots = compose_stream(composer, *scanned);
    recycle_event_list(std::move(*scanned));
    return roots;
}

std::expected<std::vector<YamlNode>, ComposeError> parse_roundtrip_documents(std::string_view text) {
    return parse_roundtrip_file(text, 0);
}

}  // namespace ostrel
