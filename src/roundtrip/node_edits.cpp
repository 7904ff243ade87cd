#include "roundtrip/node_edits.hpp"

#include <cstdio>
#include <utility>

#include "common/utf8.hpp"
#include "nodes/alias_bindings.hpp"
#include "nodes/tree_walk.hpp"

namespace ostrel {

namespace {

// A character a YAML stream may not hold, at the start of `text`.
std::optional<char32_t> refused_at(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    return utf8::refused_code_point(p, p + text.size());
}

}  // namespace

YamlNode replace_keeping_properties(YamlNode& target, YamlNode&& fresh, bool root) {
    // Copies, not moves: the old node may be put back as it was.
    const Comments& kept = target.comments;
    fresh.comments.head = kept.head;
    fresh.comments.inline_comment = kept.inline_comment;
    fresh.comments.inline_spaces = kept.inline_spaces;
    fresh.comments.value_pad = kept.value_pad;
    fresh.comments.foot = kept.foot;
    fresh.comments.modified = true;
    fresh.anchor = target.anchor;
    fresh.tag = target.tag;
    if (root) {
        // A root keeps what stands before its document: a tag may need its
        // %TAG directive, and the marker and byte-order mark are the file's.
        fresh.directives = target.directives;
        fresh.explicit_start = target.explicit_start;
        fresh.leading_bom = target.leading_bom;
    }
    YamlNode old = std::move(target);
    target = std::move(fresh);
    return old;
}

bool has_anchor_within(const YamlNode& node) {
    return any_node(node, [](const YamlNode& n) { return n.anchor.has_value(); });
}

bool has_alias_within(const YamlNode& node) {
    return any_node(node, [](const YamlNode& n) { return n.is(NodeType::Alias); });
}

UnboundAliases unbound_aliases(const YamlNode& root) {
    UnboundAliases unbound;
    if (!has_alias_within(root)) return unbound;
    const AliasBindings bindings = AliasBindings::of_document(root);
    for_each_node(root, [&](const YamlNode& n) {
        if (n.is(NodeType::Alias) && !bindings.definition(n)) ++unbound[std::string(n.alias_name().view())];
    });
    return unbound;
}

std::optional<std::string> newly_unbound(const UnboundAliases& before, const UnboundAliases& after) {
    for (const auto& [name, count] : after) {
        auto found = before.find(name);
        if (found == before.end() || found->second < count) return name;
    }
    return std::nullopt;
}

std::uint32_t count_anchor_definitions(const YamlNode& root, std::string_view name, const YamlNode* except) {
    std::uint32_t count = 0;
    for_each_node(root, [&](const YamlNode& n) {
        if (&n != except && n.anchor && *n.anchor == name) ++count;
    });
    return count;
}

std::optional<char32_t> refused_anchor_char(std::string_view name) {
    for (std::size_t i = 0; i < name.size();) {
        const char c = name[i];
        switch (c) {
            case '\0':
            case '\t':
            case '\n':
            case '\r':
            case ' ':
            case ',':
            case '[':
            case ']':
            case '{':
            case '}': return static_cast<char32_t>(c);
            default: break;
        }
        if (auto refused = refused_at(name.substr(i))) return refused;
        i += std::max<std::uint32_t>(1, utf8::decode_first(name.substr(i)).length);
    }
    return std::nullopt;
}

std::optional<char32_t> refused_comment_char(std::string_view text, bool breaks_allowed) {
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if ((c == '\n' || c == '\r') && !breaks_allowed) return static_cast<char32_t>(c);
        if (auto refused = refused_at(text.substr(i))) return refused;
        i += std::max<std::uint32_t>(1, utf8::decode_first(text.substr(i)).length);
    }
    return std::nullopt;
}

std::vector<std::string> split_comment_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    lines.emplace_back(text.substr(start));
    return lines;
}

std::string escaped_repr(std::string_view text, char quote) {
    std::string out(1, quote);
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Decoded d = utf8::decode_first(text.substr(i));
        const std::uint32_t length = std::max<std::uint32_t>(1, d.length);
        const char32_t code = d.length ? d.code : static_cast<unsigned char>(text[i]);
        switch (code) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\0': out += "\\0"; break;
            case '\\': out += "\\\\"; break;
            default:
                if (code == static_cast<char32_t>(quote)) {
                    out.push_back('\\');
                    out.push_back(quote);
                } else if (code < 0x20 || code == 0x7F || (code >= 0x80 && code <= 0x9F) || code == 0xFFFE ||
                           code == 0xFFFF) {
                    char escape[16];
                    std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(code));
                    out += escape;
                } else {
                    out.append(text.substr(i, length));
                }
        }
        i += length;
    }
    out.push_back(quote);
    return out;
}

}  // namespace ostrel
