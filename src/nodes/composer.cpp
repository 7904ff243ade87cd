/*
 * Builds round-trip node trees from a scanned event list: the grammar walk drives NodeBuilder,
 * whose hooks record document markers, directives, anchors, tags, styles and dash padding, while
 * PositionRules places each node. Directives gather in the composer's pending list and move into
 * the root when its document ends. Anchor names collect per document so aliases can be checked,
 * and are cleared after the walk because they borrow event text. parse_roundtrip_file scans with
 * comment recording on, composes, hands the events back, then attaches comments with the
 * composer's line table; compose_documents skips the comments.
 */
#include "nodes/composer.hpp"

#include <utility>

#include "decode/grammar_walk.hpp"
#include "nodes/comment_attachment.hpp"
#include "nodes/position_rules.hpp"
#include "scanner/scanner.hpp"

namespace ostrel {

namespace {

// What the composer keeps of a tag while the node's content is read: the
// Tag event itself (NodeProperties holds it), as written.
struct TagAsWritten {};

// The builder the grammar walk drives to make node trees; where the nodes
// stand is PositionRules' part.
class NodeBuilder : public PositionRules<NodeBuilder, YamlNode, NodePair, TagAsWritten> {
public:
    NodeBuilder(RoundTripComposer& composer, std::vector<YamlNode>& roots) : c_(composer), roots_(roots) {}

    // Set by fail; compose_stream returns it when walk_stream reports failure.
    std::optional<ComposeError> error;

    // Returns false so a hook can end with `return fail(...)`.
    bool fail(GrammarFault fault, Span span, std::string_view detail) {
        error = ComposeError{grammar_message(fault, detail), span};
        return false;
    }

    // ---- Documents. ----
    YamlNode& add_document(bool explicit_start) {
        // Kept until end_document, which is handed only the root.
        explicit_start_ = explicit_start;
        return roots_.emplace_back();
    }
    void drop_document() { roots_.pop_back(); }
    void end_document(YamlNode& root, bool) {
        // A document with directives counts as explicitly started even without the flag, since
        // YAML needs a "---" after directives.
        root.explicit_start = explicit_start_ || !c_.pending_directives.empty();
        root.directives = std::move(c_.pending_directives);
        // A moved-from vector is only valid, not guaranteed empty, so the clear makes the next
        // document start with no directives.
        c_.pending_directives.clear();
    }
    void directives(std::span<const YamlEvent> run) {
        // Each directive's text is copied into an owned string and waits for end_document.
        for (const YamlEvent& ev : run) c_.pending_directives.emplace_back(ev.text.view());
    }
    void reset_document() { c_.anchor_names.clear(); }

    // ---- Nodes. ----
    void tag(TagAsWritten&, const YamlEvent&, const TagHandles&) {}

    bool finish(const Props& props, YamlNode& out) {
        if (props.tag) out.tag.emplace(props.tag->text.view());
        if (props.anchor) {
            // Known to aliases only once the node is complete: an alias
            // inside the anchored node to its own anchor is unknown.
            out.anchor.emplace(props.anchor->text.view());
            // The set borrows the event's name, so it must be emptied before the events go
            // (compose_stream does).
            c_.anchor_names.insert(props.anchor->text.view());
        }
        return true;
    }

    // ---- Collections. ----
    Pairs begin_mapping() { return {}; }
    NodePair& add_pair(Pairs& pairs) { return pairs.emplace_back(); }
    bool end_pair(Pairs&, NodePair& pair, Span, bool explicit_key) {
        // Keeps whether the key was written explicitly, so the writer can put it back the same
        // way.
        pair.key.explicit_key = explicit_key;
        return true;
    }

    Items begin_sequence() { return {}; }
    YamlNode& add_item(Items& items) { return items.emplace_back(); }
    void drop_item(Items& items) { items.pop_back(); }
    void dash_item(YamlNode& item, Span dash) {
        if (item.span.line != dash.line) return;
        // value_pad counts the blanks between the dash and an item on its line: dash at column 2,
        // item at column 5 gives 5 - 2 - 1 = 2. Only scalars, aliases and flow collections without
        // anchor or tag get one.
        if (item.span.column > dash.column && !item.anchor && !item.tag &&
            (item.is(NodeType::Scalar) || item.is(NodeType::Alias) ||
             (item.is_collection() && item.style == CollectionStyle::Flow))) {
            item.comments.value_pad = item.span.column - dash.column - 1;
        }
        // A block sequence starting on its parent's dash line is marked compact.
        if (item.is(NodeType::Sequence) && item.style == CollectionStyle::Block) item.comments.compact = true;
    }

    // ---- Empty nodes. ----
    void absent(YamlNode& node) { node.span.file_id = c_.file_id; }  // all-zero positions

private:
    friend PositionRules;

    // ---- Node creation, placed by PositionRules. ----
    void scalar_content(YamlEvent& ev, YamlNode& out) {
        const ScalarStyle style = ev.style;
        out.kind.emplace<ScalarContent>(ScalarContent{std::move(ev.text), style});
        // Only literal and folded scalars whose source range is not empty keep their raw source.
        if ((style == ScalarStyle::Literal || style == ScalarStyle::Folded) && ev.span.offset < ev.end) {
            set_raw(out, ev.span.offset, ev.end);
        }
    }

    bool alias_content(YamlEvent& ev, YamlNode& out) {
        // An anchor is added only when its node finishes, so an alias must name one completed
        // earlier in this document.
        if (!c_.anchor_names.contains(ev.text.view())) return fail(GrammarFault::UnknownAlias, ev.span, ev.text.view());
        out.kind.emplace<AliasContent>(AliasContent{std::move(ev.text)});
        return true;
    }

    void mapping_content(Pairs&& pairs, const YamlEvent& start, YamlNode& out) {
        out.kind.emplace<MappingContent>(MappingContent{std::move(pairs)});
        out.style = collection_style(start);
    }

    void sequence_content(Items&& items, const YamlEvent& start, YamlNode& out) {
        out.kind.emplace<SequenceContent>(SequenceContent{std::move(items)});
        out.style = collection_style(start);
    }

    void pair_content(YamlNode&& key, YamlNode&& value, bool explicit_key, YamlNode& out) {
        // `out` may be the node the key was just moved out of ("[&a k: v]"),
        // still holding the husks of its properties.
        out = YamlNode();
        // The single pair of a flow mapping like "[k: v]"; its key's explicit mark is set here
        // rather than in end_pair.
        key.explicit_key = explicit_key;
        MappingContent content;
        content.pairs.reserve(1);
        content.pairs.push_back(NodePair{std::move(key), std::move(value)});
        out.kind.emplace<MappingContent>(std::move(content));
        // Such a one-pair mapping is always flow.
        out.style = CollectionStyle::Flow;
    }

    static CollectionStyle collection_style(const YamlEvent& start) {
        // A sequence begun by a SequenceEntry event is block whatever flow() says; any other start
        // is flow exactly when flow() holds.
        return start.kind != EventKind::SequenceEntry && start.flow() ? CollectionStyle::Flow : CollectionStyle::Block;
    }

    // Both position lookups go through the composer's line table, which attach_comments reuses.
    LinePosition position_of(std::uint32_t offset) const { return c_.line_starts.position_of(offset); }
    LinePosition position_from(LinePosition known, std::uint32_t from, std::uint32_t offset) const {
        return c_.line_starts.position_from(known, from, offset);
    }

    // The verbatim source of a block scalar: from its indicator through its
    // last consumed line break. The indentation the scanner consumed of the
    // line after it is not part of it; blanks ending the text are, as the
    // scalar's last line (empty, or content when indented enough).
    void set_raw(YamlNode& node, std::uint32_t start, std::uint32_t end) {
        const std::string_view text = c_.text;
        std::uint32_t stop = end;
        // At the text's end nothing is trimmed. Otherwise trailing spaces are dropped back to the
        // last line break: for "|\n  a\n  " ending after the two spaces, stop moves back 2 to just
        // after the "\n". If no break precedes the spaces, stop returns to end.
        if (end < text.size()) {
            while (stop > start && text[stop - 1] == ' ') --stop;
            if (!(stop > start && (text[stop - 1] == '\n' || text[stop - 1] == '\r'))) stop = end;
        }
        auto boundary = [&](std::uint32_t at) {
            // A boundary is any offset at or past the end, or a byte that is not a UTF-8
            // continuation byte (10xxxxxx).
            return at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
        };
        // A slice starting or ending inside a multi-byte character keeps no raw source.
        if (!boundary(start) || !boundary(stop)) return;
        // The raw source borrows the composed text, not a copy.
        node.comments.raw.emplace(Text::borrow(text.substr(start, stop - start)));
    }

    RoundTripComposer& c_;
    std::vector<YamlNode>& roots_;
    // Set by add_document, read by end_document of the same document.
    bool explicit_start_ = false;
};

}  // namespace

RoundTripComposer new_roundtrip_composer(std::string_view text, std::span<const YamlEvent> events) {
    RoundTripComposer composer;
    composer.text = text;
    // The file id comes from the first event, or is 0 when there are none.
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
    // On failure nothing composed is returned; the partial roots are discarded.
    if (!composed) return std::unexpected(std::move(*builder.error));
    return roots;
}

std::expected<std::vector<YamlNode>, ComposeError> parse_roundtrip_file(std::string_view text, std::uint32_t file_id) {
    // The third argument turns comment recording on; compose_documents passes false.
    Scanner scanner = new_scanner(text, file_id, true);
    auto scanned = scan_events(scanner);
    if (!scanned) return std::unexpected(ComposeError{std::move(scanned.error().message), scanned.error().span});
    // Taken after scanning and kept aside until the trees exist.
    std::vector<ScanComment> comments = scanner.take_comments();
    RoundTripComposer composer = new_roundtrip_composer(text, *scanned);
    auto roots = compose_stream(composer, *scanned);
    // The events are handed back once composed; scalar and alias texts have already been moved out
    // of them into the nodes.
    recycle_event_list(std::move(*scanned));
    if (!roots) return std::unexpected(std::move(roots.error()));
    attach_comments(*roots, std::move(comments), text, composer.line_starts);
    // The byte-order mark is noted on the first root only, and only when there is one.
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
    // The same as parse_roundtrip_file with file id 0.
    return parse_roundtrip_file(text, 0);
}

}  // namespace ostrel
