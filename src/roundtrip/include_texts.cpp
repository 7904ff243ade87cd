#include "roundtrip/include_texts.hpp"

#include "nodes/composer.hpp"
#include "nodes/tree_walk.hpp"
#include "roundtrip/roundtrip_writer.hpp"

namespace ostrel {

namespace {

constexpr std::string_view kIncludeTag = "!include";

// A node at or below `start` is `modified`, not entering nodes that a
// directive produced (`start` itself is entered when `enter_start`).
bool modified_within_file(const YamlNode& start, bool enter_start) {
    return for_each_node(start, [&](const YamlNode& node) {
        if (node.source && (&node != &start || !enter_start)) return WalkStep::Skip;
        return node.comments.modified ? WalkStep::Stop : WalkStep::Enter;
    });
}

// The files an include-sourced node stands for: those whose root was itself a
// directive (they keep their text), outermost first, and the file that holds
// the content, when the innermost directive is an `!include`.
struct IncludedFiles {
    std::vector<std::uint32_t> kept;
    std::optional<std::uint32_t> content;
};

std::optional<std::uint32_t> included_file(const IncludeSource& source) {
    if (source.tag != kIncludeTag) return std::nullopt;
    return source.target_file_id;
}

IncludedFiles included_files(const IncludeSource& source) {
    IncludedFiles files;
    std::optional<std::uint32_t> previous = included_file(source);
    for (const IncludeSource& inner : source.inner) {
        if (previous) files.kept.push_back(*previous);
        previous = included_file(inner);
    }
    files.content = content_file(source);
    return files;
}

std::optional<std::string_view> loaded_text(const FileTable& files, std::uint32_t id) {
    if (id >= files.sources.size()) return std::nullopt;
    return std::string_view(files.sources[id]);
}

// Visits every node at or below `root` that `!include` produced, in tree
// order.
template <class Visit>
void for_each_included(const YamlNode& root, Visit&& visit) {
    for_each_node(root, [&](const YamlNode& node) {
        if (node.source && included_file(*node.source)) visit(node);
    });
}

bool is_break(char c) { return c == '\n' || c == '\r'; }

// Just past the line break that ends the line holding `offset` (the end of
// the text when that line has none).
std::uint32_t next_line_start(std::string_view text, std::uint32_t offset) {
    std::size_t at = offset;
    while (at < text.size() && !is_break(text[at])) ++at;
    if (at < text.size()) {
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
        ++at;
    }
    return static_cast<std::uint32_t>(at);
}

// The start of the line holding `offset`.
std::uint32_t line_start(std::string_view text, std::uint32_t offset) {
    std::size_t at = offset < text.size() ? offset : text.size();
    while (at > 0 && !is_break(text[at - 1])) --at;
    return static_cast<std::uint32_t>(at);
}

// A line after the first one starts with a document marker: only then can
// the text hold a second document.
bool may_hold_later_documents(std::string_view text) {
    for (std::size_t at = text.find_first_of("\r\n"); at != std::string_view::npos;
         at = text.find_first_of("\r\n", at + 1)) {
        std::string_view rest = text.substr(at + 1);
        if (rest.starts_with("---") || rest.starts_with("...")) return true;
    }
    return false;
}

}  // namespace

std::optional<std::uint32_t> content_file(const IncludeSource& source) {
    return included_file(source.inner.empty() ? source : source.inner.back());
}

bool subtree_modified(const YamlNode& node) { return modified_within_file(node, false); }

bool include_content_modified(const YamlNode& node) { return modified_within_file(node, true); }

std::optional<std::uint32_t> later_documents_offset(std::string_view text) {
    if (!may_hold_later_documents(text)) return std::nullopt;
    auto roots = parse_roundtrip_file(text, 0);
    if (!roots || roots->size() < 2) return std::nullopt;
    const YamlNode& first = roots->front();
    const YamlNode& second = (*roots)[1];
    // The first document's last line ends where its content ends; an empty
    // root sits zero-width at what ended its document, which begins the next.
    std::uint32_t start = first.end_offset > first.span.offset ? next_line_start(text, first.end_offset - 1)
                                                               : line_start(text, first.end_offset);
    // Never past the second document's own content.
    const std::uint32_t second_line = line_start(text, second.span.offset);
    return start < second_line ? start : second_line;
}

std::string render_included_file(const YamlNode& node, std::optional<std::string_view> loaded) {
    std::string text = render_subtree_document(node).str();
    if (loaded) {
        if (std::optional<std::uint32_t> later = later_documents_offset(*loaded)) {
            if (!text.empty() && !is_break(text.back())) text += '\n';
            text.append(loaded->substr(*later));
        }
    }
    return text;
}

void collect_include_texts(const YamlNode& root, const FileTable& files, std::vector<IncludeText>& records) {
    for_each_included(root, [&](const YamlNode& node) {
        const IncludedFiles included = included_files(*node.source);
        for (std::uint32_t id : included.kept) {
            if (auto text = loaded_text(files, id)) records.push_back(IncludeText{id, std::string(*text)});
        }
        if (!included.content) return;
        const std::optional<std::string_view> loaded = loaded_text(files, *included.content);
        const bool edited = include_content_modified(node);
        if (loaded && !edited) {
            records.push_back(IncludeText{*included.content, std::string(*loaded)});
        } else {
            records.push_back(IncludeText{*included.content, render_included_file(node, loaded), edited});
        }
    });
}

void collect_modified_include_texts(const YamlNode& root, const FileTable& files, std::vector<IncludeText>& records) {
    for_each_included(root, [&](const YamlNode& node) {
        const std::optional<std::uint32_t> content = included_files(*node.source).content;
        if (!content || !include_content_modified(node)) return;
        records.push_back(IncludeText{*content, render_included_file(node, loaded_text(files, *content)), true});
    });
}

}  // namespace ostrel
