#include "nodes/comment_attachment.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "common/stack_guard.hpp"
#include "common/utf8.hpp"
#include "common/unicode_words.hpp"
#include "nodes/tree_walk.hpp"

namespace ostrel {

namespace {

bool before(LinePosition a, LinePosition b) noexcept {
    return a.line < b.line || (a.line == b.line && a.column < b.column);
}

LinePosition scalar_text_end(const YamlNode& node, std::string_view source = {}) {
    const std::string_view text = node.scalar().text.view();
    // A scalar whose text is its very source (a plain scalar on one line)
    // ends where the node does.
    if (!source.empty() && text.data() == source.data() + node.span.offset &&
        text.size() == node.end_offset - node.span.offset) {
        return {node.end_line, node.end_column};
    }
    const std::size_t last_break = text.rfind('\n');
    if (last_break == std::string_view::npos) {
        return {node.span.line, node.span.column + utf8::count_chars(text)};
    }
    const auto breaks = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
    return {node.span.line + breaks, utf8::count_chars(text.substr(last_break + 1))};
}

// Line breaks (LF, CR LF, lone CR) in `text`.
std::uint32_t count_line_breaks(std::string_view text) noexcept {
    std::uint32_t breaks = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++breaks;
    }
    return breaks;
}

// Whether every character of a line is Unicode white space.
bool is_blank(std::string_view line) noexcept {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == ' ' || c == '\t' || c == '\v' || c == '\f') continue;
        if (c < 0x80) return false;
        return skip_unicode_spaces(line, i) == line.size();
    }
    return true;
}

// Which lines are blank, as running counts: `before_[k]` blank lines among
// lines 0 to k - 1.
class BlankLines {
public:
    BlankLines(std::string_view text, const LineStarts& lines) {
        before_.reserve(lines.line_count() + 1);
        before_.push_back(0);
        std::uint32_t count = 0;
        for (std::uint32_t line = 0; line < lines.line_count(); ++line) {
            const std::uint32_t start = lines.start(line);
            const std::string_view content = text.substr(start, lines.content_end(line) - start);
            if (is_blank(content)) ++count;
            before_.push_back(count);
        }
    }

    // Blank lines strictly between line `after` and line `until`.
    std::uint32_t between(std::uint32_t after, std::uint32_t until) const noexcept {
        const auto lines = static_cast<std::uint32_t>(before_.size() - 1);
        until = std::min(until, lines);
        if (until <= after + 1) return 0;
        return before_[until] - before_[after + 1];
    }

private:
    std::vector<std::uint32_t> before_;
};

bool non_empty_block(const YamlNode& node) noexcept {
    if (node.style != CollectionStyle::Block) return false;
    return (node.is(NodeType::Sequence) && !node.items().empty()) ||
           (node.is(NodeType::Mapping) && !node.pairs().empty());
}

// The owners of one run of foot lines, taken in source order. A
// collection's foot is written after the feet of the collections inside it,
// so once a line has gone to a collection, a later line of the run whose
// column reaches deeper goes to that collection too: the lines come back in
// their order.
class FootRun {
public:
    // The node that takes a foot line at `column` standing after `node`:
    // `node` or the deepest last block collection below it that the column
    // reaches; none when `node` is no non-empty block collection at or left
    // of the column.
    YamlNode* owner_within(YamlNode& node, std::uint32_t column) const {
        if (!non_empty_block(node) || node.span.column > column) return nullptr;
        return &find_foot_owner(node, column, deepest_);
    }
    // The node that takes a foot line at `column` after the last node of
    // a document whose root is `root`.
    YamlNode& owner_after(YamlNode& root, std::uint32_t column) const {
        return find_foot_owner(root, column, deepest_);
    }
    void took(const YamlNode& owner) noexcept { deepest_ = &owner; }

private:
    const YamlNode* deepest_ = nullptr;
};

// A document marker line: "---" or "..." alone or before a blank.
bool is_document_marker(std::string_view line) noexcept {
    if (line.size() < 3 || (line.substr(0, 3) != "---" && line.substr(0, 3) != "...")) return false;
    return line.size() == 3 || line[3] == ' ' || line[3] == '\t';
}

class Attacher {
public:
    Attacher(std::vector<ScanComment>& comments, std::string_view text, const LineStarts& lines)
        : comments_(comments), text_(text), lines_(lines), blanks_(text, lines) {}

    std::size_t next() const noexcept { return next_; }

    // Before the root of a later document: indented comment lines that
    // stand above its document marker are under the previous document's
    // content, the foot of a block collection there (never of the root
    // itself, whose foot lines read back as the next document's).
    void take_document_feet(YamlNode& previous, const YamlNode& next) {
        if (!pending() || !last_line_) return;
        std::optional<std::uint32_t> marker;
        for (std::uint32_t line = *last_line_ + 1; line <= next.span.line && line < lines_.line_count(); ++line) {
            const std::uint32_t start = lines_.start(line);
            if (is_document_marker(text_.substr(start, lines_.content_end(line) - start))) {
                marker = line;
                break;
            }
        }
        if (!marker) return;
        FootRun run;
        while (pending() && upcoming().span.line < *marker && upcoming().span.column > previous.span.column) {
            YamlNode* owner = run.owner_within(previous, upcoming().span.column);
            if (!owner || owner == &previous) return;
            take_foot(*owner);
            run.took(*owner);
        }
    }

    // Attaches to `node` and everything below it; returns where its text ends.
    LinePosition attach(YamlNode& node, bool inline_allowed) {
        if (depth_ % 8 == 0) {
            ++depth_;
            LinePosition end = with_stack_guard([&] { return attach_node_comments(node, inline_allowed); });
            --depth_;
            return end;
        }
        ++depth_;
        LinePosition end = attach_node_comments(node, inline_allowed);
        --depth_;
        return end;
    }

private:
    bool pending() const noexcept { return next_ < comments_.size(); }
    const ScanComment& upcoming() const noexcept { return comments_[next_]; }

    void raise_last_line(std::uint32_t line) noexcept {
        if (!last_line_ || *last_line_ < line) last_line_ = line;
    }

    LinePosition attach_node_comments(YamlNode& node, bool inline_allowed) {
        const std::uint32_t line = node.span.line;
        const LinePosition at{line, node.span.column};
        // Blank lines before the node, or before its first head comment.
        std::uint32_t limit = line;
        if (pending() && upcoming().span.line < limit) limit = upcoming().span.line;
        if (last_line_) node.comments.blank_before = blanks_.between(*last_line_, limit);
        // Comments before the node: on the lines above it, or (for a node
        // placed at a later event, as an empty node with properties is) on
        // its line before it.
        while (pending() && before({upcoming().span.line, upcoming().span.column}, at)) {
            node.comments.head.push_back(std::move(comments_[next_].text));
            raise_last_line(upcoming().span.line);
            ++next_;
        }
        raise_last_line(line);

        // Children first: on a line with several nodes the innermost,
        // earliest one that may take an inline comment gets it. The items of
        // a flow collection never do, so a comment after the collection on
        // its first line is the collection's.
        // A collection's text ends where its latest-ending child's does.
        std::optional<LinePosition> child_end;
        auto later = [&](LinePosition at) {
            if (!child_end || before(*child_end, at)) child_end = at;
        };
        const bool children_inline = node.style != CollectionStyle::Flow;
        if (node.is(NodeType::Sequence)) {
            YamlNode* previous = nullptr;
            for (YamlNode& item : node.items()) {
                if (previous && children_inline) take_feet(node, *previous, indicator_line(node, item, '-'));
                later(attach(item, children_inline));
                previous = &item;
            }
        } else if (node.is(NodeType::Mapping)) {
            NodePair* previous = nullptr;
            for (NodePair& pair : node.pairs()) {
                if (previous && children_inline && !is_absent_node(pair.key)) {
                    take_feet(node, previous->value,
                              pair.key.explicit_key ? indicator_line(node, pair.key, '?') : pair.key.span.line);
                }
                LinePosition key_end = attach(pair.key, false);
                later(key_end);
                set_value_pad(pair, key_end);
                if (children_inline) take_empty_value_comment(pair, key_end);
                later(attach(pair.value, children_inline));
                previous = &pair;
            }
        }
        const LinePosition end = node.is(NodeType::Scalar) ? scalar_text_end(node, text_)
                                 : child_end               ? *child_end
                                                           : LinePosition{line, node.span.column};

        // The last line the node covers: a block scalar's raw source spans
        // lines its folded text does not, and so does a quoted scalar's
        // source (its closing quote is on its end line).
        if (node.comments.raw) {
            raise_last_line(line + count_line_breaks(node.comments.raw->view()));
        } else if (node.is(NodeType::Scalar) && node.scalar().style != ScalarStyle::Plain) {
            raise_last_line(std::max(end.line, node.end_line));
        } else {
            raise_last_line(end.line);
        }

        // An empty node with properties stands where its properties were
        // written, an event before its place: a comment on its line belongs
        // to what follows.
        const bool placed_later = node.is(NodeType::Null) && (node.anchor || node.tag);
        if (inline_allowed && !placed_later && pending() &&
            ((upcoming().span.line == line && upcoming().span.column > node.span.column) ||
             after_last_line(node, upcoming()))) {
            node.comments.inline_comment = std::move(comments_[next_].text);
            node.comments.inline_spaces = blanks_before(upcoming().span.offset);
            raise_last_line(upcoming().span.line);
            ++next_;
        }
        return end;
    }

    // A quoted or plain scalar over several lines ends on a later line than
    // it starts; a comment after it there is about it, as one on its first
    // line is (it is written on one line). A block scalar ends where the
    // next line's content starts: what follows it there is not its own.
    static bool after_last_line(const YamlNode& node, const ScanComment& comment) {
        if (!node.is(NodeType::Scalar) || node.end_line <= node.span.line) return false;
        const ScalarStyle style = node.scalar().style;
        if (style == ScalarStyle::Literal || style == ScalarStyle::Folded) return false;
        return comment.span.line == node.end_line && comment.span.column >= node.end_column;
    }

    void take_foot(YamlNode& owner) {
        raise_last_line(upcoming().span.line);
        owner.comments.foot.push_back(std::move(comments_[next_].text));
        ++next_;
    }

    // Comment lines between two entries of a block collection, right of the
    // entries' column, stand under the earlier entry: they are the foot of
    // its deepest last block collection that their column reaches, and stay
    // there when the later entry goes. The first comment that no collection
    // takes, and all after it, head the later entry.
    void take_feet(const YamlNode& parent, YamlNode& previous, std::uint32_t next_line) {
        FootRun run;
        while (pending() && upcoming().span.line < next_line && upcoming().span.column > parent.span.column) {
            YamlNode* owner = run.owner_within(previous, upcoming().span.column);
            if (!owner) return;
            take_foot(*owner);
            run.took(*owner);
        }
    }

    // The line of the "-" before an item of a block sequence (or the "?"
    // before an explicit key): the entry's own line, or an earlier one when
    // the entry starts below its indicator ("-" alone on a line, comments or
    // properties after it). The indicator stands at the collection's column;
    // no other line after the previous content starts there with it.
    std::uint32_t indicator_line(const YamlNode& collection, const YamlNode& entry, char indicator) const {
        const std::uint32_t lowest = last_line_ ? *last_line_ + 1 : 0;
        for (std::uint32_t line = entry.span.line; line >= lowest && line < lines_.line_count(); --line) {
            const std::uint32_t start = lines_.start(line);
            const std::string_view content = text_.substr(start, lines_.content_end(line) - start);
            const std::size_t first = content.find_first_not_of(' ');
            if (first == collection.span.column && content[first] == indicator) return line;
            if (line == 0) break;
        }
        return entry.span.line;
    }

    // "key:  # note" and "key: !tag  # note": an empty value has no place on
    // its key's line (an absent one has no position at all, one with only
    // properties stands at the event after them), but the comment there is
    // about it, and stays with it when the entry after it goes. So is a
    // comment on the ":" line of an explicit key or of a pair without key.
    void take_empty_value_comment(NodePair& pair, LinePosition key_end) {
        YamlNode& value = pair.value;
        const YamlNode& key = pair.key;
        if (!value.is(NodeType::Null) || !pending()) return;
        const ScanComment& comment = upcoming();
        bool taken = false;
        if (is_absent_node(key)) {
            taken = on_colon_line(comment);  // ": # note", a pair without key
        } else if (!key.is(NodeType::Null)) {
            taken = (comment.span.line == key_end.line && comment.span.column >= key_end.column) ||
                    (key.explicit_key && comment.span.line > key_end.line && on_colon_line(comment));
        }
        if (!taken) return;
        value.comments.inline_comment = std::move(comments_[next_].text);
        value.comments.inline_spaces = blanks_before(comment.span.offset);
        raise_last_line(comment.span.line);
        ++next_;
    }

    // Whether only a ":" and blanks stand before the comment on its line.
    bool on_colon_line(const ScanComment& comment) const {
        const std::uint32_t start = lines_.start(comment.span.line);
        if (comment.span.offset < start) return false;
        const std::string_view before = text_.substr(start, comment.span.offset - start);
        const std::size_t colon = before.find_first_not_of(" \t");
        return colon != std::string_view::npos && before[colon] == ':' &&
               before.find_first_not_of(" \t", colon + 1) == std::string_view::npos;
    }

    // The spaces between a plain key's ":" and a value on the same line.
    static void set_value_pad(NodePair& pair, LinePosition key_end) {
        const YamlNode& key = pair.key;
        YamlNode& value = pair.value;
        if (!key.is(NodeType::Scalar) || key.scalar().style != ScalarStyle::Plain) return;
        if (value.anchor || value.tag) return;
        if (key_end.line != value.span.line || key_end.column >= value.span.column) return;
        value.comments.value_pad = value.span.column - key_end.column - 1;
    }

    // Spaces and tabs directly before the "#" at `offset`.
    std::uint32_t blanks_before(std::uint32_t offset) const noexcept {
        std::uint32_t count = 0;
        while (offset > count && offset - count <= text_.size() &&
               (text_[offset - count - 1] == ' ' || text_[offset - count - 1] == '\t'))
            ++count;
        return count;
    }

    std::vector<ScanComment>& comments_;
    std::string_view text_;
    const LineStarts& lines_;
    BlankLines blanks_;
    std::size_t next_ = 0;
    std::optional<std::uint32_t> last_line_;
    std::uint32_t depth_ = 0;
};

}  // namespace

void attach_comments(std::vector<YamlNode>& roots, std::vector<ScanComment>&& comments, std::string_view text) {
    attach_comments(roots, std::move(comments), text, LineStarts(text));
}

void attach_comments(std::vector<YamlNode>& roots, std::vector<ScanComment>&& comments, std::string_view text,
                     const LineStarts& lines) {
    if (roots.empty()) return;
    std::vector<ScanComment> records = std::move(comments);
    Attacher attacher(records, text, lines);
    for (std::size_t i = 0; i < roots.size(); ++i) {
        if (i > 0) attacher.take_document_feet(roots[i - 1], roots[i]);
        attacher.attach(roots[i], true);
    }
    FootRun run;
    for (std::size_t i = attacher.next(); i < records.size(); ++i) {
        YamlNode& owner = run.owner_after(roots.back(), records[i].span.column);
        owner.comments.foot.push_back(std::move(records[i].text));
        run.took(owner);
    }
}

LinePosition text_end_position(const YamlNode& node) {
    // The latest end among the leaves below the node (scalars, aliases,
    // nulls, empty collections).
    std::optional<LinePosition> end;
    for_each_node(node, [&](const YamlNode& at) {
        if (at.is(NodeType::Sequence) && !at.items().empty()) return;
        if (at.is(NodeType::Mapping) && !at.pairs().empty()) return;
        const LinePosition here =
            at.is(NodeType::Scalar) ? scalar_text_end(at) : LinePosition{at.span.line, at.span.column};
        if (!end || before(*end, here)) end = here;
    });
    return *end;
}

YamlNode& find_foot_owner(YamlNode& root, std::uint32_t column, const YamlNode* deepest) {
    YamlNode* owner = &root;
    for (;;) {
        if (owner == deepest) return *owner;
        YamlNode* last = nullptr;
        if (owner->is(NodeType::Sequence) && !owner->items().empty()) {
            last = &owner->items().back();
        } else if (owner->is(NodeType::Mapping) && !owner->pairs().empty()) {
            last = &owner->pairs().back().value;
        }
        // A comment at the owner's own column is the owner's, also when its
        // last entry is a sequence at that column (indentless under a key).
        if (!last || !non_empty_block(*last) || last->span.column > column || column <= owner->span.column) {
            return *owner;
        }
        owner = last;
    }
}

}  // namespace ostrel
