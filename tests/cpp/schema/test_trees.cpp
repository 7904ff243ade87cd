/*
 * Test helpers that turn short texts into trees and findings into strings. A small JSON reader
 * builds schema values (YamlValue) and a flow-YAML reader builds documents (YamlNode) with
 * positions; both walk the same Cursor. first_finding and all_findings parse both texts, run the
 * validator and render each finding as "message | path | line:column", with one-based line and
 * column. Any malformed input records a test failure and aborts the process, so no test ever runs
 * on a partly read tree.
 */
#include "test_trees.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "resolver/numbers.hpp"
#include "schema/validate_document.hpp"

namespace ostrel::test {

namespace {

// Records the failure before aborting so the offending text and offset show in the test output;
// being noreturn, callers can use it where a value would otherwise be needed.
[[noreturn]] void malformed(std::string_view what, std::string_view text, std::size_t at) {
    ADD_FAILURE() << "malformed " << what << " at " << at << ": " << text;
    std::abort();
}

// Encodes one code point as one to four UTF-8 bytes; for example 0xE9 becomes 0xC3 0xA9 (0xE9 >> 6
// is 3, and 0xE9 & 0x3F is 0x29).
void append_utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Shared by both readers: a cursor with line and column.
struct Cursor {
    // The whole input; every span's offset indexes into it.
    std::string_view text;
    std::size_t at = 0;
    // Zero-based, like column; describe adds one to each when rendering.
    std::uint32_t line = 0;
    std::uint32_t column = 0;

    bool done() const { return at >= text.size(); }
    // Yields '\0' past the end instead of reading out of range, so lookahead tests near the end
    // simply fail to match.
    char peek(std::size_t ahead = 0) const { return at + ahead < text.size() ? text[at + ahead] : '\0'; }
    void next() {
        // No bound check here: callers advance only when not done. Column counts characters, not
        // bytes: UTF-8 continuation bytes (10xxxxxx) leave it unchanged, so a two-byte character
        // moves it by one.
        const char c = text[at++];
        if (c == '\n') {
            ++line;
            column = 0;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++column;
        }
    }
    void blanks() {
        while (!done() && (peek() == ' ' || peek() == '\n' || peek() == '\t' || peek() == '\r')) next();
    }
    // File id is always 0 here; the last field is the byte offset, which equals the column on a
    // single ASCII line, as in Span{0, 0, 4, 4} for the x in "{a: x, b: y}".
    Span span() const { return Span{0, line, column, static_cast<std::uint32_t>(at)}; }
    void expect(char c, std::string_view what) {
        if (peek() != c) malformed(what, text, at);
        next();
    }
    // A quoted string's content (the cursor on the opening quote).
    std::string quoted() {
        const char quote = peek();
        next();
        std::string out;
        while (true) {
            if (done()) malformed("string", text, at);
            char c = peek();
            if (quote == '\'' && c == '\'' && peek(1) == '\'') {
                out += '\'';
                next();
                next();
                continue;
            }
            if (c == quote) break;
            if (quote == '"' && c == '\\') {
                next();
                const char e = peek();
                next();
                switch (e) {
                    case 'n': out += '\n'; break;
                    case 't': out += '\t'; break;
                    case 'u': {
                        std::uint32_t code = 0;
                        std::from_chars(text.data() + at, text.data() + at + 4, code, 16);
                        for (int i = 0; i < 4; ++i) next();
                        if (code >= 0xD800 && code < 0xDC00 && peek() == '\\' && peek(1) == 'u') {
                            std::uint32_t low = 0;
                            // The +2 skips the backslash and u of the second escape; the six
                            // next() calls then consume the whole of it.
                            std::from_chars(text.data() + at + 2, text.data() + at + 6, low, 16);
                            for (int i = 0; i < 6; ++i) next();
                            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        }
                        append_utf8(out, code);
                        break;
                    }
                    default: out += e;
                }
                continue;
            }
            out += c;
            next();
        }
        // Steps over the closing quote.
        next();
        return out;
    }
};

// Recursive descent over JSON. Keys must be quoted strings, and duplicate keys are all kept in
// their written order, which the tests on repeated "properties" names rely on.
YamlValue json_value(Cursor& in) {
    in.blanks();
    const char c = in.peek();
    if (c == '{') {
        in.next();
        PairList pairs;
        in.blanks();
        if (in.peek() == '}') {
            in.next();
            return YamlValue::mapping(std::move(pairs));
        }
        while (true) {
            in.blanks();
            YamlValue key = YamlValue::string(Text::own(in.quoted()));
            in.blanks();
            in.expect(':', "json");
            YamlValue value = json_value(in);
            pairs.push_back(MappingPair{std::move(key), std::move(value)});
            in.blanks();
            if (in.peek() == '}') break;
            in.expect(',', "json");
        }
        in.next();
        return YamlValue::mapping(std::move(pairs));
    }
    if (c == '[') {
        in.next();
        ItemList items;
        in.blanks();
        if (in.peek() == ']') {
            in.next();
            return YamlValue::sequence(std::move(items));
        }
        while (true) {
            items.push_back(json_value(in));
            in.blanks();
            if (in.peek() == ']') break;
            in.expect(',', "json");
        }
        in.next();
        return YamlValue::sequence(std::move(items));
    }
    if (c == '"') return YamlValue::string(Text::own(in.quoted()));
    std::size_t start = in.at;
    while (!in.done() && std::string_view(",]} \n").find(in.peek()) == std::string_view::npos) in.next();
    std::string_view word = in.text.substr(start, in.at - start);
    if (word == "null") return YamlValue::null();
    if (word == "true") return YamlValue::boolean(true);
    if (word == "false") return YamlValue::boolean(false);
    // A word is a float if it holds '.', 'e' or 'E' or names NaN or Infinity; otherwise an
    // integer. A digit string too large for int64 fails from_chars and is kept as big_int text.
    if (word.find_first_of(".eE") != std::string_view::npos || word == "NaN" || word.ends_with("Infinity")) {
        if (word == "NaN") return YamlValue::floating(std::nan(""));
        if (word.ends_with("Infinity")) return YamlValue::floating(word[0] == '-' ? -INFINITY : INFINITY);
        auto f = parse_decimal_float(word);
        if (!f) malformed("json number", in.text, start);
        return YamlValue::floating(*f);
    }
    std::int64_t i = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), i);
    if (error == std::errc() && end == word.data() + word.size()) return YamlValue::integer(i);
    // An empty word means a value was missing, as after the comma in "[1, ]".
    if (word.empty()) malformed("json", in.text, start);
    return YamlValue::big_int(Text::own(word));
}

YamlNode flow_node(Cursor& in, bool as_key);

// Anchor and tag before a node, in any order.
void properties(Cursor& in, std::optional<std::string>& anchor, std::optional<std::string>& tag) {
    // Anchors and tags may come in any order; the '&' is dropped but the '!' stays in the tag
    // text, and a repeated one overwrites the earlier.
    while (in.peek() == '&' || in.peek() == '!') {
        const bool is_anchor = in.peek() == '&';
        if (is_anchor) in.next();
        std::size_t start = in.at;
        while (!in.done() && std::string_view(" \n,]}").find(in.peek()) == std::string_view::npos) in.next();
        (is_anchor ? anchor : tag) = std::string(in.text.substr(start, in.at - start));
        in.blanks();
    }
}

YamlNode flow_node(Cursor& in, bool as_key) {
    in.blanks();
    std::optional<std::string> anchor, tag;
    properties(in, anchor, tag);
    // Taken after the properties, so a node's position is where its content starts: in "{port:
    // !secret 4712}" it is column 15, rendered 1:16.
    const Span span = in.span();
    YamlNode node;
    const char c = in.peek();
    if (c == '{') {
        in.next();
        node.kind = MappingContent{};
        node.style = CollectionStyle::Flow;
        in.blanks();
        while (in.peek() != '}') {
            YamlNode key = flow_node(in, true);
            in.blanks();
            YamlNode value;
            // A key with no ':' or with nothing after it keeps a default-constructed value node
            // with no content of its own.
            if (in.peek() == ':') {
                in.next();
                in.blanks();
                if (in.peek() != ',' && in.peek() != '}') value = flow_node(in, false);
            }
            node.pairs().push_back(NodePair{std::move(key), std::move(value)});
            in.blanks();
            // Commas between entries are optional here.
            if (in.peek() == ',') in.next();
            in.blanks();
        }
        in.next();
    } else if (c == '[') {
        in.next();
        node.kind = SequenceContent{};
        node.style = CollectionStyle::Flow;
        in.blanks();
        while (in.peek() != ']') {
            node.items().push_back(flow_node(in, false));
            in.blanks();
            if (in.peek() == ',') in.next();
            in.blanks();
        }
        in.next();
    } else if (c == '*') {
        in.next();
        std::size_t start = in.at;
        while (!in.done() && std::string_view(" \n,]}").find(in.peek()) == std::string_view::npos) in.next();
        node.kind = AliasContent{Text::own(in.text.substr(start, in.at - start))};
    } else if (c == '"' || c == '\'') {
        const ScalarStyle style = c == '"' ? ScalarStyle::DoubleQuoted : ScalarStyle::SingleQuoted;
        node.kind = ScalarContent{Text::own(in.quoted()), style};
    } else if (c == ',' || c == ']' || c == '}' || (c == ':' && as_key) || in.done()) {
        // No content: a node that is only properties.
    } else {
        // A plain scalar runs to a comma, bracket, brace or newline, or to a ':' followed by a
        // space, comma, brace, newline or end; any other ':' stays in the text, so "a:b" is one
        // scalar.
        std::size_t start = in.at;
        std::size_t end = in.at;
        while (!in.done()) {
            const char p = in.peek();
            if (p == ',' || p == ']' || p == '}' || p == '\n') break;
            if (p == ':' && (in.peek(1) == ' ' || in.peek(1) == ',' || in.peek(1) == '}' || in.peek(1) == '\0' ||
                             in.peek(1) == '\n'))
                break;
            in.next();
            // end only moves past non-space characters, so trailing spaces are cut: "{a: 1 }"
            // gives the text "1".
            if (p != ' ') end = in.at;
        }
        node.kind = ScalarContent{Text::own(in.text.substr(start, end - start)), ScalarStyle::Plain};
    }
    node.span = span;
    node.anchor = std::move(anchor);
    // The !secret tag is not stored as a tag; the node gets an IncludeSource instead, and the
    // reports tests rely on that to show <secret> in messages.
    if (tag == "!secret") {
        node.source = IncludeSource{"!secret", "name", std::nullopt};
    } else {
        node.tag = std::move(tag);
    }
    return node;
}

std::string describe(const SchemaViolation& v) {
    // Span line and column are zero-based; both are shown one-based.
    return v.message + " | " + v.instance_path + " | " + std::to_string(v.span.line + 1) + ":" +
           std::to_string(v.span.column + 1);
}

}  // namespace

YamlValue json(std::string_view text) {
    Cursor in{text};
    YamlValue value = json_value(in);
    in.blanks();
    // Anything but blanks after the value is malformed.
    if (!in.done()) malformed("json (trailing)", text, in.at);
    return value;
}

YamlNode flow(std::string_view text) {
    Cursor in{text};
    YamlNode node = flow_node(in, false);
    in.blanks();
    if (!in.done()) malformed("flow yaml (trailing)", text, in.at);
    return node;
}

std::string first_finding(std::string_view yaml, std::string_view schema_json, ResolverMode mode) {
    YamlNode document = flow(yaml);
    YamlValue schema = json(schema_json);
    auto result = validate_document(document, schema, mode);
    // "ok" when validation succeeds; otherwise only the first violation is rendered.
    return result ? "ok" : describe(result.error());
}

std::string all_findings(std::string_view yaml, std::string_view schema_json, ResolverMode mode) {
    YamlNode document = flow(yaml);
    YamlValue schema = json(schema_json);
    ViolationList violations;
    collect_document_violations(document, schema, mode, violations);
    std::string out;
    // One line per kept violation, each ending in a newline; with none the result is the empty
    // string.
    for (const SchemaViolation& v : violations.kept()) out += describe(v) + "\n";
    return out;
}

}  // namespace ostrel::test
