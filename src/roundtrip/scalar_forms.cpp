#include "roundtrip/scalar_forms.hpp"

#include <algorithm>
#include <cstddef>

#include "common/utf8.hpp"
#include "scanner/scanner.hpp"

namespace ostrel {

namespace {

bool starts_with_bom(std::string_view text) noexcept { return text.starts_with("\xEF\xBB\xBF"); }

// A content line of a folded scalar that folding joins to its neighbours:
// not empty, and not more indented (beginning with a blank).
bool is_folding_line(std::string_view line) noexcept { return !line.empty() && line[0] != ' ' && line[0] != '\t'; }

}  // namespace

bool has_refused_characters(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    for (; p < end; ++p) {
        if (utf8::refused_code_point(p, end)) return true;
    }
    return false;
}

bool plain_text_needs_double_quotes(std::string_view text, bool in_flow) noexcept {
    if (starts_with_bom(text) || text.find('\n') != std::string_view::npos ||
        text.find('\r') != std::string_view::npos) {
        return true;
    }
    // "-", "?" or ":" before a blank (or alone) is an indicator.
    if (!text.empty() && (text[0] == '-' || text[0] == '?' || text[0] == ':') &&
        (text.size() == 1 || text[1] == ' ' || text[1] == '\t'))
        return true;
    if (!in_flow) return false;
    if (text.find_first_of("[]{},") != std::string_view::npos) return true;
    return text.find(": ") != std::string_view::npos || text.ends_with(':');
}

bool plain_text_is_line_start_marker(std::string_view text) noexcept {
    if (text.starts_with('%')) return true;
    if (!text.starts_with("---") && !text.starts_with("...")) return false;
    return text.size() == 3 || text[3] == ' ' || text[3] == '\t';
}

bool single_quotes_cannot_carry(std::string_view text) noexcept {
    return text.find_first_of("\n\r") != std::string_view::npos || has_refused_characters(text);
}

bool block_scalar_can_carry(std::string_view text) noexcept {
    return text.find('\r') == std::string_view::npos && !has_refused_characters(text);
}

bool raw_block_scalar_fits(std::string_view raw, std::int64_t parent_indent) noexcept {
    if (raw.empty() || (raw[0] != '|' && raw[0] != '>')) return false;
    if (raw.back() != '\n' && raw.back() != '\r') return false;
    for (std::size_t i = 1; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c >= '1' && c <= '9') return false;
        if (c != '-' && c != '+') break;
    }
    // The body: every line after the header's line break.
    std::size_t at = raw.find_first_of("\r\n");
    while (at != std::string_view::npos && at < raw.size()) {
        at += (raw[at] == '\r' && at + 1 < raw.size() && raw[at + 1] == '\n') ? 2 : 1;
        if (at >= raw.size()) break;
        std::size_t spaces = 0;
        while (at + spaces < raw.size() && raw[at + spaces] == ' ') ++spaces;
        const std::size_t end = raw.find_first_of("\r\n", at);
        const std::size_t stop = end == std::string_view::npos ? raw.size() : end;
        // Lines of blanks are empty lines whatever their indentation.
        bool blank = true;
        for (std::size_t j = at + spaces; j < stop; ++j) {
            if (raw[j] != ' ' && raw[j] != '\t') {
                blank = false;
                break;
            }
        }
        if (!blank && static_cast<std::int64_t>(spaces) <= parent_indent) return false;
        at = end;
    }
    return true;
}

std::optional<RawHeaderComment> raw_header_comment(std::string_view raw) noexcept {
    if (raw.empty() || (raw[0] != '|' && raw[0] != '>')) return std::nullopt;
    // The indicator, its chomping and indentation indicators, then blanks.
    std::size_t at = 1;
    while (at < raw.size() && at < 3 && (raw[at] == '-' || raw[at] == '+' || (raw[at] >= '1' && raw[at] <= '9'))) ++at;
    std::uint32_t spaces = 0;
    while (at < raw.size() && (raw[at] == ' ' || raw[at] == '\t')) {
        ++at;
        ++spaces;
    }
    // A header that was read holds nothing else before its break.
    if (at >= raw.size() || raw[at] != '#' || spaces == 0) return std::nullopt;
    const std::size_t from = at + 1;
    const std::size_t stop = std::min(raw.find_first_of("\r\n", from), raw.size());
    return RawHeaderComment{kept_comment_text(raw.substr(from, stop - from)), spaces};
}

std::size_t raw_trailing_empty_lines(std::string_view raw) noexcept {
    const std::size_t header_end = raw.find_first_of("\r\n");
    if (header_end == std::string_view::npos) return 0;
    const std::string_view header = raw.substr(0, header_end);
    if (header.find('+') != std::string_view::npos && header.find('+') < header.find('#')) return 0;
    std::size_t count = 0;
    std::size_t end = raw.size();
    // Lines from the end, each up to its break.
    while (end > header_end + 1) {
        std::size_t stop = end;
        if (raw[stop - 1] == '\n') --stop;
        if (stop > 0 && raw[stop - 1] == '\r') --stop;
        if (stop == end) break;  // the last line has no break: content or blanks ending the text
        std::size_t start = stop;
        while (start > 0 && raw[start - 1] != '\n' && raw[start - 1] != '\r') --start;
        if (start <= header_end) break;
        // Only lines with nothing on them: a line of blanks may be content.
        if (start != stop) return count;
        ++count;
        end = start;
    }
    return count;
}

bool write_block_scalar(ByteBuffer& out, std::string_view text, bool folded, std::uint32_t content_indent,
                        std::int64_t parent_indent, std::optional<std::string_view> comment,
                        std::uint32_t comment_spaces) {
    std::size_t trailing = 0;
    while (trailing < text.size() && text[text.size() - 1 - trailing] == '\n') ++trailing;
    const std::string_view body = text.substr(0, text.size() - trailing);

    // An indentation digit when the first non-empty line begins with a space
    // (the reader would take that space for indentation), or when there is
    // none (the reader would take the next line's indentation for the
    // scalar's, and the line for content).
    std::uint32_t digit = 0;
    const std::size_t first = body.find_first_not_of('\n');
    if (first == std::string_view::npos || body[first] == ' ') {
        const std::int64_t base = parent_indent < 0 ? 0 : parent_indent;
        const std::int64_t relative = static_cast<std::int64_t>(content_indent) - base;
        if (relative < 1 || relative > 9) return false;
        digit = static_cast<std::uint32_t>(relative);
    }

    out.push_back(folded ? '>' : '|');
    if (digit) out.push_back(static_cast<char>('0' + digit));
    // Chomping: strip without a final line feed, clip with one, keep with
    // more; a body with no content keeps whatever line feeds there are.
    if (trailing == 0) {
        out.push_back('-');
    } else if (trailing >= 2 || body.empty()) {
        out.push_back('+');
    }
    if (comment) {
        out.append(comment_spaces == 0 ? 1 : comment_spaces, ' ');
        out.push_back('#');
        // The comment shares the header line: line breaks in it would end
        // the header early.
        for (char c : *comment) out.push_back(c == '\n' || c == '\r' ? ' ' : c);
    }
    out.push_back('\n');
    if (body.empty()) {
        out.append(trailing, '\n');
        return true;
    }

    std::string_view previous;
    bool have_previous = false;  // a non-empty line was written
    std::size_t empties = 0;     // empty lines since it
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = body.find('\n', pos);
        const std::string_view line = body.substr(pos, end == std::string_view::npos ? body.size() - pos : end - pos);
        if (line.empty()) {
            ++empties;
        } else {
            // Folding joins two folding lines with a space, and drops the
            // first of several breaks between them: one more empty line
            // keeps the breaks that stood there.
            if (folded && have_previous && is_folding_line(previous) && is_folding_line(line)) ++empties;
            out.append(empties, '\n');
            empties = 0;
            out.append(content_indent, ' ');
            out.append(line);
            out.push_back('\n');
            previous = line;
            have_previous = true;
        }
        if (end == std::string_view::npos) break;
        pos = end + 1;
    }
    // Empty lines at the end of the body cannot be: it ends with content.
    if (trailing >= 2) out.append(trailing - 1, '\n');
    return true;
}

}  // namespace ostrel
