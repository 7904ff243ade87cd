#include "nodes/content_tree.hpp"

#include <cstring>
#include <utility>

#include "common/hash.hpp"
#include "decode/grammar_walk.hpp"
#include "nodes/line_starts.hpp"
#include "nodes/position_rules.hpp"
#include "scanner/scanner.hpp"

namespace ostrel {

namespace {

// The builder the grammar walk drives to make content trees. Where the nodes
// stand is PositionRules' part, as in the composer, so the two trees of one
// text agree node for node.
class ContentBuilder : public PositionRules<ContentBuilder, ContentNode, ContentPair, std::string_view> {
public:
    ContentBuilder(std::string_view text, ContentTree& tree) : text_(text), tree_(tree) {}

    std::optional<ComposeError> error;

    bool fail(GrammarFault fault, Span span, std::string_view detail) {
        error = ComposeError{grammar_message(fault, detail), span};
        return false;
    }

    // ---- Documents. ----
    ContentNode& add_document(bool) { return tree_.documents.emplace_back(); }
    void drop_document() { tree_.documents.pop_back(); }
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

    Items begin_sequence() { return {}; }
    ContentNode& add_item(Items& items) { return items.emplace_back(); }
    void drop_item(Items& items) { items.pop_back(); }
    void dash_item(ContentNode&, Span) {}

    // ---- Empty nodes. ----
    void absent(ContentNode&) {}  // all-zero positions

private:
    friend PositionRules;

    // ---- Node creation, placed by PositionRules. ----
    void scalar_content(YamlEvent& ev, ContentNode& out) {
        out.kind = NodeType::Scalar;
        out.style = ev.style;
        out.text = keep(ev.text);
        if (out.text == "<<") tree_.merge_keys = true;
    }

    bool alias_content(YamlEvent& ev, ContentNode& out) {
        if (!anchor_names_.contains(ev.text.view())) return fail(GrammarFault::UnknownAlias, ev.span, ev.text.view());
        tree_.anchors = true;
        out.kind = NodeType::Alias;
        out.text = keep(ev.text);
        return true;
    }

    void mapping_content(Pairs&& pairs, const YamlEvent&, ContentNode& out) {
        out.kind = NodeType::Mapping;
        out.children = in_arena(pairs);
        out.count = static_cast<std::uint32_t>(pairs.size());
    }

    void sequence_content(Items&& items, const YamlEvent&, ContentNode& out) {
        out.kind = NodeType::Sequence;
        out.children = in_arena(items);
        out.count = static_cast<std::uint32_t>(items.size());
    }

    void pair_content(ContentNode&& key, ContentNode&& value, bool, ContentNode& out) {
        note_key(key);
        std::vector<ContentPair> pair(1, ContentPair{key, value});
        out = ContentNode();
        out.kind = NodeType::Mapping;
        out.children = in_arena(pair);
        out.count = 1;
    }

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

    // Any offset's position, from a table of line starts made when first
    // needed: only the events before some keys ask.
    LinePosition position_of(std::uint32_t offset) {
        if (!line_starts_) line_starts_.emplace(text_);
        return line_starts_->position_of(offset);
    }

    // The position of `to`, counted from `from` at `at`: a line after each
    // LF, CR LF or lone CR, a column per character (the rules of LineStarts,
    // without its table: scalars are short).
    LinePosition position_from(LinePosition at, std::uint32_t from, std::uint32_t to) const {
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
