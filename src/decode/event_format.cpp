/*
 * Writes a text's events in the yaml-test-suite line format by driving the shared grammar walk
 * with a builder whose nodes are strings of finished lines. write_test_events scans the text,
 * walks every document with TestEventWriter, and wraps the collected output in "+STR" and "-STR".
 * Each hook returns the lines of its own node, and a collection puts its children's lines between
 * its start and end lines. A document's lines reach the output only in end_document. Anchor names
 * of the current document are kept so that aliases can be checked.
 */
#include "decode/event_format.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "common/hash.hpp"
#include "decode/grammar_walk.hpp"
#include "scanner/scanner.hpp"

namespace ostrel {

namespace {

// A builder whose nodes are their own event lines: a collection's text is
// its start line, its children's texts, and its end line. Built bottom-up
// like any tree, which lets a flow-sequence pair wrap the key it has already
// written.
class TestEventWriter {
public:
    using Node = std::string;
    // One mapping entry, held as the finished lines of its two nodes; end_mapping writes the key's
    // lines first, then the value's.
    struct Pair {
        std::string key;
        std::string value;
    };
    using TagValue = std::string;  // expanded
    using Props = NodeProperties<TagValue>;
    using Pairs = std::vector<Pair>;
    using Items = std::vector<std::string>;

    // The whole stream's lines so far; "-STR" is added by write_test_events only after the walk
    // succeeds, so the text of a failed walk is never returned.
    std::string out = "+STR\n";
    std::optional<LoadError> error;

    // Keeps the fault as a syntax LoadError for write_test_events to return; returning false makes
    // the walk stop at once.
    bool fail(GrammarFault fault, Span span, std::string_view detail) {
        error = LoadError{grammar_message(fault, detail), span, LoadErrorKind::Syntax};
        return false;
    }

    // The root slot is reused for each document and cleared here. Nothing is written to `out`
    // until end_document, so a slot the walk drops leaves no trace and drop_document has nothing
    // to undo.
    std::string& add_document(bool explicit_start) {
        explicit_start_ = explicit_start;
        root_.clear();
        return root_;
    }
    void drop_document() {}
    // A "---" with no content is written as one empty plain scalar.
    void empty_document(std::string& root, const YamlEvent&) { root = "=VAL :\n"; }
    // The start flag recorded in add_document chooses "+DOC ---" or "+DOC", and the walk's
    // end_marker chooses "-DOC ..." or "-DOC".
    void end_document(std::string& root, bool end_marker) {
        out += explicit_start_ ? "+DOC ---\n" : "+DOC\n";
        out += root;
        out += end_marker ? "-DOC ...\n" : "-DOC\n";
    }
    void directives(std::span<const YamlEvent>) {}
    // Anchors do not carry over, so an alias in a later document to an earlier anchor fails as
    // unknown.
    void reset_document() { anchors_.clear(); }

    void tag(std::string& value, const YamlEvent& ev, const TagHandles& handles) {
        expand_tag(handles, ev.text.view(), value);
    }

    // A plain "foo" without properties becomes "=VAL :foo"; with anchor a and a tag it becomes
    // "=VAL &a <tag> :foo".
    void scalar(YamlEvent& ev, const Props* props, std::string& out_node) {
        out_node = "=VAL";
        if (props) append_properties(out_node, *props);
        out_node += ' ';
        out_node += style_indicator(ev.style);
        append_escaped(out_node, ev.text.view());
        out_node += '\n';
    }
    // Only the anchor's existence is checked: the line names the anchor and copies nothing.
    bool alias(YamlEvent& ev, std::string& out_node) {
        if (!anchors_.contains(ev.text.view())) return fail(GrammarFault::UnknownAlias, ev.span, ev.text.view());
        out_node = "=ALI *";
        out_node += ev.text.view();
        out_node += '\n';
        return true;
    }
    // A node that is properties only is written as an empty plain scalar that carries them.
    void property_node(const Props& props, const YamlEvent&, std::string& out_node) {
        out_node = "=VAL";
        append_properties(out_node, props);
        out_node += " :\n";
    }
    // Runs only for nodes with properties, after their content has been walked, so an alias inside
    // its own anchored node is still unknown.
    bool finish(const Props& props, std::string&) {
        if (props.anchor) anchors_.insert(props.anchor->text.view());
        return true;
    }

    Pairs begin_mapping() { return {}; }
    Pair& add_pair(Pairs& pairs) { return pairs.emplace_back(); }
    bool end_pair(Pairs&, Pair&, Span, bool) { return true; }
    // start.flow() tells "{}" mappings from block ones. The properties follow the start marker,
    // and the pairs' lines follow in order.
    bool end_mapping(Pairs&& pairs, const YamlEvent& start, const Props& props, std::string& out_node) {
        out_node = start.flow() ? "+MAP {}" : "+MAP";
        append_properties(out_node, props);
        out_node += '\n';
        for (const Pair& pair : pairs) {
            out_node += pair.key;
            out_node += pair.value;
        }
        out_node += "-MAP\n";
        return true;
    }
    // The key was already written as its own lines before the walk knew it was a key, so it is
    // wrapped here as a one-pair flow mapping.
    bool single_pair(std::string&& key, std::string&& value, Span, const Span*, bool, std::string& out_node) {
        out_node = "+MAP {}\n" + key + value + "-MAP\n";
        return true;
    }

    Items begin_sequence() { return {}; }
    std::string& add_item(Items& items) { return items.emplace_back(); }
    void drop_item(Items& items) { items.pop_back(); }
    // An indentless sequence passes its first "-" entry as `start` rather than a SequenceStart, so
    // it is written as a block "+SEQ".
    void end_sequence(Items&& items, const YamlEvent& start, const Props& props, std::string& out_node) {
        out_node = start.kind == EventKind::SequenceStart && start.flow() ? "+SEQ []" : "+SEQ";
        append_properties(out_node, props);
        out_node += '\n';
        for (const std::string& item : items) out_node += item;
        out_node += "-SEQ\n";
    }
    void dash_item(std::string&, Span) {}

    // Absent nodes and empty nodes are all written as the empty plain scalar "=VAL :".
    void absent(std::string& node) { node = "=VAL :\n"; }
    void empty_at(std::string& node, Span) { node = "=VAL :\n"; }
    void empty_like(std::string& node, const std::string&) { node = "=VAL :\n"; }

private:
    // The return after the switch covers values outside the listed styles.
    static char style_indicator(ScalarStyle style) {
        switch (style) {
            case ScalarStyle::Plain: return ':';
            case ScalarStyle::SingleQuoted: return '\'';
            case ScalarStyle::DoubleQuoted: return '"';
            case ScalarStyle::Literal: return '|';
            case ScalarStyle::Folded: return '>';
        }
        return ':';
    }

    // Only these six characters are escaped; other control characters are copied unchanged.
    static void append_escaped(std::string& out_node, std::string_view text) {
        for (char c : text) {
            switch (c) {
                case '\\': out_node += "\\\\"; break;
                case '\0': out_node += "\\0"; break;
                case '\b': out_node += "\\b"; break;
                case '\n': out_node += "\\n"; break;
                case '\r': out_node += "\\r"; break;
                case '\t': out_node += "\\t"; break;
                default: out_node += c;
            }
        }
    }

    // " &anchor <tag>": a verbatim tag loses its "!<" and ">", every other
    // tag is shown expanded.
    static void append_properties(std::string& out_node, const Props& props) {
        if (props.anchor) {
            out_node += " &";
            out_node += props.anchor->text.view();
        }
        if (props.tag) {
            std::string_view tag = props.tag_value;
            // For example, "!<tag:a>" (size 8) becomes substr(2, 5), which is "tag:a".
            if (tag.starts_with("!<") && tag.ends_with('>')) tag = tag.substr(2, tag.size() - 3);
            out_node += " <";
            out_node += tag;
            out_node += '>';
        }
    }

    bool explicit_start_ = false;
    std::string root_;
    // The names borrow the Anchor events' text, and those events outlive the writer in
    // write_test_events.
    SeededSet<std::string_view> anchors_;  // borrow the Anchor events' names
};

}  // namespace

// A scanner failure becomes a syntax LoadError before any walking. A walk failure returns the
// error that fail recorded.
std::expected<std::string, LoadError> write_test_events(std::string_view text) {
    Scanner scanner = new_scanner(text);
    auto scanned = scan_events(scanner);
    if (!scanned)
        return std::unexpected(
            LoadError{std::move(scanned.error().message), scanned.error().span, LoadErrorKind::Syntax});
    TestEventWriter writer;
    GrammarWalk<TestEventWriter> walk(writer, *scanned);
    if (!walk.walk_stream()) return std::unexpected(std::move(*writer.error));
    writer.out += "-STR\n";
    return std::move(writer.out);
}

}  // namespace ostrel
