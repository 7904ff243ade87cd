#include "roundtrip/roundtrip_writer.hpp"

#include <vector>

#include "common/limits.hpp"
#include "common/stack_guard.hpp"
#include "common/utf8.hpp"
#include "encode/plain_scalar.hpp"
#include "roundtrip/scalar_forms.hpp"
#include "roundtrip/version_header.hpp"
#include "value/scalar_text.hpp"

namespace ostrel {

namespace {

bool is_block(const YamlNode& node, NodeType type) {
    if (!node.is(type) || node.style != CollectionStyle::Block) return false;
    return type == NodeType::Sequence ? !node.items().empty() : !node.pairs().empty();
}
bool is_block_collection(const YamlNode& node) {
    return is_block(node, NodeType::Sequence) || is_block(node, NodeType::Mapping);
}
// A node that a directive produced is written as that directive, with what
// was written with it: its anchor and comments, and on a document root what
// stood before the document. The node's own ones came with its content from
// the file it was read from (an included file, secrets.yaml): they belong
// there, never beside the directive.
bool has_properties(const YamlNode& node) { return !node.source && (node.tag || node.anchor); }

// The comment and layout memory written around a node in its place.
const Comments& written_comments(const YamlNode& node) {
    return node.source ? node.source->marks->comments : node.comments;
}
const std::vector<std::string>& head_lines(const YamlNode& node) { return written_comments(node).head; }
const std::vector<std::string>& foot_lines(const YamlNode& node) { return written_comments(node).foot; }

// What stands before a document whose root is `root`.
struct DocumentStart {
    bool explicit_start;
    const std::vector<std::string>& directives;
    bool leading_bom;
};
DocumentStart document_start(const YamlNode& root) {
    if (root.source) {
        const DirectiveMarks& marks = *root.source->marks;
        return {marks.explicit_start, marks.directives, marks.leading_bom};
    }
    return {root.explicit_start, root.directives, root.leading_bom};
}

// A node that writes nothing at all in a block position: an empty plain
// scalar, or a Null that the null style leaves empty, with no comment on its
// line and no properties.
bool writes_nothing(const YamlNode& node, NullStyle style) {
    if (node.comments.inline_comment || has_properties(node) || node.source) return false;
    if (node.is(NodeType::Scalar)) return node.scalar().style == ScalarStyle::Plain && node.scalar().text.empty();
    return node.is(NodeType::Null) && (!node.synthetic || style == NullStyle::Empty);
}

// A key of a block mapping that its form alone writes after "? ": one
// flagged explicit (an alias or a scalar), a literal or folded scalar, a
// block collection with entries.
bool needs_explicit_key(const YamlNode& key) {
    if (key.source) return false;
    if (key.is(NodeType::Scalar)) {
        const ScalarStyle style = key.scalar().style;
        return key.explicit_key || style == ScalarStyle::Literal || style == ScalarStyle::Folded;
    }
    if (key.is(NodeType::Alias)) return key.explicit_key;
    return is_block_collection(key);
}

std::size_t count_characters_from(const ByteBuffer& out, std::size_t from) {
    return utf8::count_chars(out.view().substr(from));
}

class Emitter {
public:
    explicit Emitter(RoundTripWriter& writer) : w_(writer), out_(writer.output) {}

    void document(const YamlNode& root) {
        const DocumentStart start = document_start(root);
        for (const std::string& directive : start.directives) {
            out_.push_back('%');
            out_.append(directive);
            out_.push_back('\n');
        }
        if (start.explicit_start || !start.directives.empty()) out_.append("---\n");
        comment_lines(head_lines(root), 0);
        if (root.source) {
            include_directive(root);
            inline_comment(root);
            out_.push_back('\n');
        } else if (is_block_collection(root)) {
            if (has_properties(root)) {
                if (root.tag) out_.append(*root.tag);
                if (root.tag && root.anchor) out_.push_back(' ');
                if (root.anchor) {
                    out_.push_back('&');
                    out_.append(*root.anchor);
                }
                out_.push_back('\n');
            }
            if (root.is(NodeType::Sequence)) {
                block_sequence(root.items(), 0, false);
            } else {
                block_mapping(root.pairs(), 0, false);
            }
        } else {
            leaf(root, 0, -1, 0);
        }
        comment_lines(foot_lines(root), 0);
    }

    // A key of a block mapping goes after "? " (where its inline comment is
    // written) rather than before a ":" on its line.
    bool writes_key_explicitly(const YamlNode& key) {
        if (needs_explicit_key(key)) return true;
        const std::size_t key_start = out_.size();
        implicit_key(key);
        const bool fits = implicit_key_fits(key_start);
        out_.truncate(key_start);
        return !fits;
    }

private:
    // ---- Small pieces. ----
    void spaces(std::size_t count) { out_.append(count, ' '); }
    void end_line() {
        if (out_.empty() || out_.back() != '\n') out_.push_back('\n');
    }

    // Nothing stands before the output position on its line (a leading
    // byte-order mark aside).
    bool at_line_start() const { return out_.empty() || out_.back() == '\n' || out_.view() == "\xEF\xBB\xBF"; }

    // The columns of the line being written.
    std::uint32_t current_line_indent() const {
        std::size_t start = out_.size();
        while (start > 0 && out_[start - 1] != '\n') --start;
        std::uint32_t indent = 0;
        while (start + indent < out_.size() && out_[start + indent] == ' ') ++indent;
        return indent;
    }

    // "#", then the kept comment as it is (the characters that followed the
    // "#" in the source, or a space and the text set by an edit). A line
    // break inside it starts another comment line at `indent`, so that no
    // comment text ever reads as content.
    void comment_text(std::string_view text, std::uint32_t indent) {
        out_.push_back('#');
        std::size_t start = 0;
        for (;;) {
            std::size_t brk = text.find_first_of("\r\n", start);
            out_.append(text.substr(start, brk == std::string_view::npos ? text.npos : brk - start));
            if (brk == std::string_view::npos) break;
            start = brk + (text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n' ? 2 : 1);
            out_.push_back('\n');
            spaces(indent);
            out_.push_back('#');
        }
    }

    void comment_lines(const std::vector<std::string>& lines, std::uint32_t indent) {
        for (const std::string& line : lines) {
            spaces(indent);
            comment_text(line, indent);
            out_.push_back('\n');
        }
    }

    void inline_comment(const YamlNode& node) {
        const Comments& comments = written_comments(node);
        const auto& comment = comments.inline_comment;
        if (!comment) return;
        spaces(comments.inline_spaces == 0 ? 1 : comments.inline_spaces);
        comment_text(*comment, comment->find_first_of("\r\n") == std::string::npos ? 0 : current_line_indent());
    }

    // Tag, then anchor, each followed by a space. True when any was written.
    // (A directive's result has none here: include_directive writes the
    // directive's.)
    bool node_properties(const YamlNode& node) {
        if (!has_properties(node)) return false;
        if (node.tag) {
            out_.append(*node.tag);
            out_.push_back(' ');
        }
        if (node.anchor) {
            out_.push_back('&');
            out_.append(*node.anchor);
            out_.push_back(' ');
        }
        return has_properties(node);
    }

    // After ":", "-" or "?", before a block collection's entries.
    void indicator_properties(const YamlNode& node) {
        if (node.tag) {
            out_.push_back(' ');
            out_.append(*node.tag);
        }
        if (node.anchor) {
            out_.append(" &");
            out_.append(*node.anchor);
        }
    }

    // The directive a node stands for: its anchor, tag and argument.
    void include_directive(const YamlNode& node) {
        const IncludeSource& source = *node.source;
        if (source.marks->anchor) {
            out_.push_back('&');
            out_.append(*source.marks->anchor);
            out_.push_back(' ');
        }
        out_.append(source.tag);
        out_.push_back(' ');
        const std::string_view target = source.target;
        if (plain_scalar_needs_quotes(ResolverMode::Yaml12Core, target) ||
            plain_text_needs_double_quotes(target, w_.flow_depth > 0)) {
            write_double_quoted(target, out_);
        } else {
            out_.append(target);
        }
    }

    // What a Null writes as its content: properties alone when it has a tag
    // (under a tag, "null" or "~" would read back as that text resolved by
    // the tag, not as the empty value); "null", or "~" for a synthetic one in
    // the tilde style. One read from text writes nothing, as it was written
    // there ("a:  # note", "[!t , x]", "---"), except bare inside brackets. (A
    // synthetic one in the empty style without comment or properties never
    // gets here: see writes_nothing.)
    std::string_view null_text(const YamlNode& node, bool block) const {
        if (node.tag) return "";
        if (node.synthetic) return w_.null_style == NullStyle::Tilde ? "~" : "null";
        return block || has_properties(node) ? "" : "null";
    }

    // ---- Scalars. ----
    void scalar(const YamlNode& node) {
        const ScalarContent& content = node.scalar();
        const std::string_view text = content.text.view();
        switch (content.style) {
            case ScalarStyle::Plain:
                if (plain_text_needs_double_quotes(text, w_.flow_depth > 0) ||
                    (at_line_start() && plain_text_is_line_start_marker(text))) {
                    write_double_quoted(text, out_);
                } else {
                    out_.append(text);
                }
                return;
            case ScalarStyle::SingleQuoted:
                if (single_quotes_cannot_carry(text)) {
                    write_double_quoted(text, out_);
                } else {
                    write_single_quoted(text, out_);
                }
                return;
            case ScalarStyle::DoubleQuoted:
            case ScalarStyle::Literal:
            case ScalarStyle::Folded:
                // Block scalars reach here only inside brackets.
                write_double_quoted(text, out_);
                return;
        }
    }

    // A literal or folded scalar in a block position: its source while that
    // reads back the same, else written from its text.
    void block_scalar(const YamlNode& node, std::uint32_t indent, std::int64_t parent) {
        const ScalarContent& content = node.scalar();
        const auto& raw = node.comments.raw;
        if (raw && !node.comments.modified && raw_block_scalar_fits(raw->view(), parent)) {
            out_.append(raw->view());
            return;
        }
        const std::string_view text = content.text.view();
        std::optional<std::string_view> comment;
        if (node.comments.inline_comment) comment = *node.comments.inline_comment;
        if (block_scalar_can_carry(text) &&
            write_block_scalar(out_, text, content.style == ScalarStyle::Folded, indent + 2, parent, comment,
                               node.comments.inline_spaces)) {
            // The empty lines after a clipped or stripped scalar are its
            // source's: they stay after it, where a reader gives them back to it.
            const std::size_t trailing = text.size() - text.find_last_not_of('\n') - 1;
            const bool kept = text.find_first_not_of('\n') == std::string_view::npos ? !text.empty() : trailing >= 2;
            if (raw && !kept) out_.append(raw_trailing_empty_lines(raw->view()), '\n');
            return;
        }
        write_double_quoted(text, out_);
        inline_comment(node);
        out_.push_back('\n');
    }

    // A node that is neither a non-empty block collection nor empty in the
    // sense of writes_nothing, in a block position: `pad` spaces (unless it
    // writes nothing before its comment), properties, content, its inline
    // comment, the line's end. `indent` is the writer's indent for it (block
    // scalar lines go two further), `parent` the column of its parent block
    // node (-1 at a root).
    void leaf(const YamlNode& node, std::uint32_t indent, std::int64_t parent, std::uint32_t pad) {
        if (node.source) {
            spaces(pad);
            include_directive(node);
            inline_comment(node);
            end_line();
            return;
        }
        if (node.is(NodeType::Null)) {
            const std::string_view text = null_text(node, true);
            if (has_properties(node) || !text.empty()) {
                spaces(pad);
                node_properties(node);
                if (text.empty()) {
                    out_.truncate(out_.size() - 1);  // properties alone
                } else {
                    out_.append(text);
                }
            }
            inline_comment(node);
            end_line();
            return;
        }
        spaces(pad);
        node_properties(node);
        if (node.is(NodeType::Scalar) &&
            (node.scalar().style == ScalarStyle::Literal || node.scalar().style == ScalarStyle::Folded)) {
            block_scalar(node, indent, parent);
            return;
        }
        flow_or_scalar(node);
        inline_comment(node);
        end_line();
    }

    // ---- Flow collections, aliases, nulls and scalars on one line. ----
    void flow_or_scalar(const YamlNode& node) {
        if (node.source) {
            include_directive(node);
            return;
        }
        switch (node.type()) {
            case NodeType::Sequence:
                with_stack_guard([&] {
                    out_.push_back('[');
                    ++w_.flow_depth;
                    bool first = true;
                    for (const YamlNode& item : node.items()) {
                        if (!first) out_.append(", ");
                        first = false;
                        node_properties(item);
                        flow_or_scalar(item);
                    }
                    --w_.flow_depth;
                    out_.push_back(']');
                });
                return;
            case NodeType::Mapping:
                with_stack_guard([&] {
                    out_.push_back('{');
                    ++w_.flow_depth;
                    bool first = true;
                    for (const NodePair& pair : node.pairs()) {
                        if (!first) out_.append(", ");
                        first = false;
                        implicit_key(pair.key);
                        out_.append(": ");
                        node_properties(pair.value);
                        flow_or_scalar(pair.value);
                    }
                    --w_.flow_depth;
                    out_.push_back('}');
                });
                return;
            case NodeType::Alias:
                out_.push_back('*');
                out_.append(node.alias_name().view());
                return;
            case NodeType::Null: out_.append(null_text(node, false)); return;
            case NodeType::Scalar: scalar(node); return;
        }
    }

    // The implicit key written from `key_start` is one that readers accept.
    bool implicit_key_fits(std::size_t key_start) const {
        return count_characters_from(out_, key_start) <= kMaxImplicitKeyChars;
    }

    // A key before its ":". An alias or a Null with properties keeps a space
    // before the ":", which would otherwise join the name or the tag.
    // True when a plain scalar key was written as its text, the form the
    // spacing of its value (`value_pad`) was measured after.
    bool implicit_key(const YamlNode& key) {
        const bool wrote_properties = node_properties(key);
        if (key.is(NodeType::Null) && !key.source) {
            if (!wrote_properties) out_.append(key.synthetic && w_.null_style == NullStyle::Tilde ? "~" : "null");
            return false;
        }
        const std::size_t start = out_.size();
        flow_or_scalar(key);
        if (key.is(NodeType::Alias) && !key.source) out_.push_back(' ');
        return key.is(NodeType::Scalar) && !key.source && key.scalar().style == ScalarStyle::Plain &&
               out_.view().substr(start) == key.scalar().text.view();
    }

    // ---- Block collections. ----
    void block_mapping(const NodePairs& pairs, std::uint32_t n, bool first_continues) {
        bool first = true;
        for (const NodePair& pair : pairs) {
            if (!(first && first_continues)) {
                // Blank lines before a first entry would read back as the
                // collection's, which have no place.
                if (!first) out_.append(pair.key.comments.blank_before, '\n');
                comment_lines(pair.key.comments.head, n);
                spaces(n);
            }
            first = false;
            if (needs_explicit_key(pair.key)) {
                explicit_key_entry(pair, n);
                continue;
            }
            const std::size_t key_start = out_.size();
            const bool plain_key = implicit_key(pair.key);
            if (!implicit_key_fits(key_start)) {
                out_.truncate(key_start);
                explicit_key_entry(pair, n);
                continue;
            }
            out_.push_back(':');
            mapping_value(pair.value, n, plain_key);
        }
    }

    void explicit_key_entry(const NodePair& pair, std::uint32_t n) {
        const YamlNode& key = pair.key;
        out_.push_back('?');
        if (is_block_collection(key)) {
            with_stack_guard([&] {
                indicator_properties(key);
                out_.push_back('\n');
                if (key.is(NodeType::Sequence)) {
                    block_sequence(key.items(), n + 2, false);
                } else {
                    block_mapping(key.pairs(), n + 2, false);
                }
            });
        } else {
            leaf(key, n, n, 1);
        }
        spaces(n);
        out_.push_back(':');
        mapping_value(pair.value, n, false);
    }

    // Written after the ":" of a key at column `n`. The value's own spacing
    // counts after a plain key written as it was read, one space after any
    // other.
    void mapping_value(const YamlNode& value, std::uint32_t n, bool after_plain_key) {
        with_stack_guard([&] {
            if (!value.source && is_block(value, NodeType::Sequence)) {
                indicator_properties(value);
                inline_comment(value);
                out_.push_back('\n');
                // Indentless as in the source (or when made from a value),
                // unless foot lines follow: at the key's column they would
                // read back as the next entry's, and right of it under the
                // last item as that item's.
                const bool indented = value.span.column > n || !value.comments.foot.empty();
                const std::uint32_t k = indented ? n + 2 : n;
                comment_lines(value.comments.head, k);
                block_sequence(value.items(), k, false);
                comment_lines(value.comments.foot, k);
            } else if (!value.source && is_block(value, NodeType::Mapping)) {
                indicator_properties(value);
                inline_comment(value);
                out_.push_back('\n');
                comment_lines(value.comments.head, n + 2);
                block_mapping(value.pairs(), n + 2, false);
                comment_lines(value.comments.foot, n + 2);
            } else if (writes_nothing(value, w_.null_style)) {
                out_.push_back('\n');
            } else if (!head_lines(value).empty()) {
                // Comment lines between the key and its value keep their
                // place: the value goes on the line below them.
                out_.push_back('\n');
                comment_lines(head_lines(value), n + 2);
                spaces(n + 2);
                leaf(value, n, n, 0);
            } else {
                const std::uint32_t value_pad = written_comments(value).value_pad;
                const std::uint32_t pad = value_pad == 0 || !after_plain_key ? 1 : value_pad;
                leaf(value, n, n, pad);
            }
        });
    }

    // The entry of a block collection item that continues the item's dash
    // line ("- k: v", "- - x"): a mapping's first key, or the first item of
    // a sequence that started on its parent's dash line; none when the
    // item's properties or inline comment keep the dash line for themselves.
    static const YamlNode* compact_first(const YamlNode& item) {
        if (has_properties(item) || item.comments.inline_comment || item.source) return nullptr;
        if (is_block(item, NodeType::Mapping)) return &item.pairs().front().key;
        if (is_block(item, NodeType::Sequence) && item.comments.compact) return &item.items().front();
        return nullptr;
    }

    void block_sequence(const NodeItems& items, std::uint32_t n, bool first_continues) {
        bool first = true;
        for (const YamlNode& item : items) {
            if (!(first && first_continues)) {
                if (!first) out_.append(written_comments(item).blank_before, '\n');
                comment_lines(head_lines(item), n);
                // The comment lines of entries that continue the dash line go
                // above it, where a reader finds them again as the item's.
                // Their blank lines have no place.
                const YamlNode* container = &item;
                while (const YamlNode* entry = compact_first(*container)) {
                    comment_lines(head_lines(*entry), n);
                    if (!container->is(NodeType::Sequence)) break;  // a key: what follows it is not an entry
                    container = entry;
                }
                spaces(n);
            }
            first = false;
            sequence_item(item, n);
        }
    }

    void sequence_item(const YamlNode& item, std::uint32_t n) {
        with_stack_guard([&] {
            out_.push_back('-');
            if (!item.source && is_block(item, NodeType::Sequence)) {
                if (compact_first(item)) {
                    out_.push_back(' ');
                    block_sequence(item.items(), n + 2, true);
                } else {
                    // Properties stay on the dash line, entries below.
                    indicator_properties(item);
                    inline_comment(item);
                    out_.push_back('\n');
                    block_sequence(item.items(), n + 2, false);
                }
                comment_lines(item.comments.foot, n + 2);
            } else if (!item.source && is_block(item, NodeType::Mapping)) {
                if (compact_first(item)) {
                    out_.push_back(' ');
                    block_mapping(item.pairs(), n + 2, true);
                } else {
                    // On the dash line the properties would go to the first
                    // key: they stay there alone, the entries go below.
                    indicator_properties(item);
                    inline_comment(item);
                    out_.push_back('\n');
                    block_mapping(item.pairs(), n + 2, false);
                }
                comment_lines(item.comments.foot, n + 2);
            } else if (writes_nothing(item, w_.null_style)) {
                out_.push_back('\n');
            } else {
                const std::uint32_t value_pad = written_comments(item).value_pad;
                leaf(item, n + 2, n, value_pad == 0 ? 1 : value_pad);
            }
        });
    }

    RoundTripWriter& w_;
    ByteBuffer& out_;
};

}  // namespace

bool tree_modified(const YamlNode& node) {
    std::vector<const YamlNode*> work{&node};
    while (!work.empty()) {
        const YamlNode* at = work.back();
        work.pop_back();
        if (at->comments.modified) return true;
        if (at->is(NodeType::Sequence)) {
            for (const YamlNode& item : at->items()) {
                if (item.comments.modified) return true;
                if (item.is_collection()) work.push_back(&item);
            }
        } else if (at->is(NodeType::Mapping)) {
            for (const NodePair& pair : at->pairs()) {
                if (pair.key.comments.modified || pair.value.comments.modified) return true;
                if (pair.key.is_collection()) work.push_back(&pair.key);
                if (pair.value.is_collection()) work.push_back(&pair.value);
            }
        }
    }
    return false;
}

namespace {

bool any_modified(std::span<const YamlNode> roots) {
    for (const YamlNode& root : roots) {
        if (tree_modified(root)) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string_view> unedited_text(const DocumentPayload& payload) {
    std::optional<std::string_view> source = payload.source_text();
    if (!source || payload.upgraded) return std::nullopt;
    if (payload.edited && any_modified(payload.documents)) return std::nullopt;
    return source;
}

void emit_document(RoundTripWriter& writer, const YamlNode& root) { Emitter(writer).document(root); }

bool writes_leading_bom(const YamlNode& root) { return document_start(root).leading_bom; }

bool block_key_written_explicitly(const YamlNode& key, NullStyle null_style) {
    RoundTripWriter writer;
    writer.null_style = null_style;
    return Emitter(writer).writes_key_explicitly(key);
}

ByteBuffer render_documents(std::span<const YamlNode> roots, std::optional<std::string_view> source,
                            NullStyle null_style, bool upgraded) {
    RoundTripWriter writer;
    writer.null_style = null_style;
    ByteBuffer& out = writer.output;
    if (source && !any_modified(roots)) {
        out.reserve(source->size() + (upgraded ? 16 : 0));
        out.append(*source);
    } else {
        // Re-emitted text is about as long as its source: one buffer, sized
        // once.
        const std::size_t estimate = source ? source->size() : 0;
        out.reserve(estimate + estimate / 8 + 256);
        if (!roots.empty() && writes_leading_bom(roots.front())) out.append("\xEF\xBB\xBF");
        bool first = true;
        for (const YamlNode& root : roots) {
            if (!first) {
                const DocumentStart start = document_start(root);
                if (!start.directives.empty()) {
                    out.append("...\n");
                } else if (!start.explicit_start) {
                    out.append("---\n");
                }
            }
            first = false;
            emit_document(writer, root);
        }
    }
    // A stream without documents stays without: a version header would
    // bring in an empty one.
    if (upgraded && !roots.empty()) fix_version_header(out);
    return std::move(writer.output);
}

ByteBuffer render_documents(const DocumentPayload& payload) {
    if (!payload.edited && payload.source_text() && !payload.upgraded) {
        ByteBuffer copy;
        copy.append(*payload.source_text());
        return copy;
    }
    return render_documents(payload.documents, payload.source_text(), payload.null_style, payload.upgraded);
}

ByteBuffer render_subtree_document(const YamlNode& node) {
    YamlNode copy = copy_yaml_node(node);
    copy.source.reset();  // its content, not its directive
    RoundTripWriter writer;
    writer.output.reserve(256);
    if (copy.leading_bom) writer.output.append("\xEF\xBB\xBF");
    emit_document(writer, copy);
    return std::move(writer.output);
}

}  // namespace ostrel
