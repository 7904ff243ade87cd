#include "roundtrip/version_header.hpp"

#include <string_view>

namespace ostrel {

namespace {

// Offset just past the line that starts at `at` (its line break included).
std::size_t next_line(std::string_view text, std::size_t at) {
    const std::size_t brk = text.find_first_of("\r\n", at);
    if (brk == std::string_view::npos) return text.size();
    return brk + (text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n' ? 2 : 1);
}

// The line at `at` holds only blanks, or a comment after blanks.
bool is_blank_or_comment_line(std::string_view text, std::size_t at) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    return at >= text.size() || text[at] == '\r' || text[at] == '\n' || text[at] == '#';
}

bool is_document_start(std::string_view text, std::size_t at) {
    if (text.substr(at, 3) != "---") return false;
    if (at + 3 >= text.size()) return true;
    const char next = text[at + 3];
    return next == '\n' || next == '\r' || next == ' ';
}

}  // namespace

void fix_version_header(ByteBuffer& text) {
    const std::size_t start = text.view().starts_with("\xEF\xBB\xBF") ? 3 : 0;
    std::size_t at = start;
    for (;;) {
        const std::string_view view = text.view();
        if (at >= view.size() || view[at] != '%') break;
        const std::size_t next = next_line(view, at);
        if (view.substr(at, 5) == "%YAML") {
            text.erase(at, next - at);  // the line with its break
        } else {
            at = next;
        }
    }
    const std::string_view view = text.view();
    while (at < view.size() && is_blank_or_comment_line(view, at)) at = next_line(view, at);
    text.insert(start, is_document_start(view, at) ? "%YAML 1.2\n" : "%YAML 1.2\n---\n");
}

}  // namespace ostrel
