/*
 * Renders a YAML node tree as indented text with one line per node. dump_yaml_node walks the tree
 * depth-first using an explicit stack. append_node_line writes each node's kind, optional position
 * span, anchor, tag, document-start marks, comments and include source through the small append_
 * helpers. NodeDumpOptions decides whether spans, and byte offsets within them, appear.
 * dump_yaml_documents joins the dumps of several roots in order.
 */
#include "support/node_dump.hpp"

#include <cstdio>
#include <string_view>
#include <utility>

namespace ostrel {

namespace {

// Escapes backslash, quote, newline, carriage return and tab by name, and other bytes below 0x20
// plus DEL as uppercase \xHH, so byte 0x01 becomes \x01; bytes from 0x80 up are copied unchanged,
// so UTF-8 text stays readable.
void append_quoted(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        // Working on unsigned char keeps bytes from 0x80 up from being negative, which would
        // otherwise match the c < 0x20 test and be hex-escaped.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    // The longest escape, such as \x7F, is four characters plus the terminator, so
                    // eight bytes is enough.
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02X", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

// Writes name=[...] with each item quoted and joined by comma-space; an empty vector would give
// [], but append_comments skips empty lists.
void append_list(std::string& out, std::string_view name, const std::vector<std::string>& items) {
    out += ' ';
    out += name;
    out += "=[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        append_quoted(out, items[i]);
    }
    out += ']';
}

void append_number(std::string& out, std::string_view name, std::uint32_t value) {
    out += ' ';
    out += name;
    out += '=';
    out += std::to_string(value);
}

// Produces line:column, or line:column/offset when offsets is set, for example 3:5/42.
void append_position(std::string& out, std::uint32_t line, std::uint32_t column, std::uint32_t offset, bool offsets) {
    out += std::to_string(line);
    out += ':';
    out += std::to_string(column);
    if (offsets) {
        out += '/';
        out += std::to_string(offset);
    }
}

// Any value outside the listed cases falls through to "?" rather than leaving the text empty.
std::string_view style_name(ScalarStyle style) {
    switch (style) {
        case ScalarStyle::Plain: return "plain";
        case ScalarStyle::SingleQuoted: return "single";
        case ScalarStyle::DoubleQuoted: return "double";
        case ScalarStyle::Literal: return "literal";
        case ScalarStyle::Folded: return "folded";
    }
    return "?";
}

void append_anchor(std::string& out, const std::optional<std::string>& anchor) {
    if (!anchor) return;
    out += " &";
    out += *anchor;
}

void append_document_start(std::string& out, bool explicit_start, const std::vector<std::string>& directives,
                           bool leading_bom) {
    if (explicit_start) out += " ---";
    for (const std::string& directive : directives) {
        out += " %";
        append_quoted(out, directive);
    }
    if (leading_bom) out += " bom";
}

// Each field is written only when set or nonzero, so a default Comments adds nothing to the line,
// and the fixed order keeps the output stable.
void append_comments(std::string& out, const Comments& c) {
    if (c.blank_before) append_number(out, "blank", c.blank_before);
    if (!c.head.empty()) append_list(out, "head", c.head);
    if (c.inline_comment) {
        out += " inline=";
        append_quoted(out, *c.inline_comment);
    }
    if (c.inline_spaces) append_number(out, "spaces", c.inline_spaces);
    if (c.value_pad) append_number(out, "pad", c.value_pad);
    if (c.compact) out += " compact";
    if (c.raw) {
        out += " raw=";
        append_quoted(out, c.raw->view());
    }
    if (!c.foot.empty()) append_list(out, "foot", c.foot);
    if (c.modified) out += " modified";
}

void append_node_line(std::string& out, const YamlNode& node, std::string_view role, std::size_t depth,
                      const NodeDumpOptions& options) {
    // Indents two spaces per depth level, so a child at depth 2 starts after four spaces.
    out.append(2 * depth, ' ');
    out += role;
    // Flow style only changes the output for collections, as a [] or {} suffix.
    const bool flow = node.style == CollectionStyle::Flow;
    switch (node.type()) {
        case NodeType::Scalar:
            out += style_name(node.scalar().style);
            out += ' ';
            append_quoted(out, node.scalar().text.view());
            break;
        case NodeType::Sequence: out += flow ? "seq[]" : "seq"; break;
        case NodeType::Mapping: out += flow ? "map{}" : "map"; break;
        case NodeType::Alias:
            out += '*';
            out += node.alias_name().view();
            break;
        case NodeType::Null: out += "null"; break;
    }
    if (options.positions) {
        out += " @";
        append_position(out, node.span.line, node.span.column, node.span.offset, options.offsets);
        out += '-';
        append_position(out, node.end_line, node.end_column, node.end_offset, options.offsets);
        // A file id of 0 is left out, so only nodes from another file show it.
        if (node.span.file_id != 0) append_number(out, "file", node.span.file_id);
    }
    append_anchor(out, node.anchor);
    if (node.tag) {
        out += ' ';
        out += *node.tag;
    }
    if (node.explicit_key) out += " explicit-key";
    append_document_start(out, node.explicit_start, node.directives, node.leading_bom);
    append_comments(out, node.comments);
    if (node.synthetic) out += " synthetic";
    if (node.source) {
        const IncludeSource& source = *node.source;
        out += " source=(";
        out += source.tag;
        out += ' ';
        append_quoted(out, source.target);
        if (source.target_file_id) {
            out += ' ';
            out += std::to_string(*source.target_file_id);
        }
        // What was written with the directive.
        const DirectiveMarks& marks = *source.marks;
        // The directive's own span is printed as at= only when it differs from the node's span, so
        // identical positions are not repeated.
        const Span at = directive_span(node);
        if (options.positions && at != node.span) {
            out += " at=";
            append_position(out, at.line, at.column, at.offset, options.offsets);
            if (at.file_id != 0) append_number(out, "file", at.file_id);
        }
        append_anchor(out, marks.anchor);
        append_document_start(out, marks.explicit_start, marks.directives, marks.leading_bom);
        append_comments(out, marks.comments);
        out += ')';
    }
    out += '\n';
}

}  // namespace

std::string dump_yaml_node(const YamlNode& node, const NodeDumpOptions& options) {
    struct Entry {
        const YamlNode* node;
        std::string_view role;
        std::size_t depth;
    };
    std::string out;
    // The stack starts with the root at depth 0 and an empty role, so the first line has no indent
    // or prefix.
    std::vector<Entry> work{{&node, "", 0}};
    while (!work.empty()) {
        Entry at = work.back();
        work.pop_back();
        append_node_line(out, *at.node, at.role, at.depth, options);
        // Children pushed in reverse, so they come off in source order.
        if (at.node->is(NodeType::Sequence)) {
            const auto& items = at.node->items();
            // The countdown i-- > 0 visits size-1 down to 0 without wrapping the unsigned index,
            // and pushes nothing for an empty sequence.
            for (std::size_t i = items.size(); i-- > 0;) work.push_back({&items[i], "- ", at.depth + 1});
        } else if (at.node->is(NodeType::Mapping)) {
            const auto& pairs = at.node->pairs();
            for (std::size_t i = pairs.size(); i-- > 0;) {
                // The value is pushed before the key, so the key pops first and each pair prints
                // as a "? " line followed by a ": " line.
                work.push_back({&pairs[i].value, ": ", at.depth + 1});
                work.push_back({&pairs[i].key, "? ", at.depth + 1});
            }
        }
    }
    return out;
}

std::string dump_yaml_documents(const std::vector<YamlNode>& roots, const NodeDumpOptions& options) {
    std::string out;
    // Each root's dump ends in a newline, so the results simply concatenate; an empty vector
    // yields an empty string.
    for (const YamlNode& root : roots) out += dump_yaml_node(root, options);
    return out;
}

}  // namespace ostrel
