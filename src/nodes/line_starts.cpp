/*
 * Records the sorted offsets where the lines of one text begin. Offsets become lines by bisection,
 * and columns come from counting UTF-8 characters from the line start. The text is kept as a view,
 * so it must outlive the table.
 */
#include "nodes/line_starts.hpp"

#include <algorithm>
#include <cstring>

#include "common/utf8.hpp"

namespace ostrel {

LineStarts::LineStarts(std::string_view text) : text_(text) {
    const bool bom = text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF";
    const std::size_t first = bom ? 3 : 0;
    // Reserves for lines of about 32 bytes each.
    starts_.reserve(text.size() / 32 + 1);
    starts_.push_back(static_cast<std::uint32_t>(first));
    const char* const begin = text.data();
    const std::size_t size = text.size();
    // Without any CR, a memchr search for LF alone finds every break. Otherwise each byte is
    // checked, and a CR counts only when no LF follows it. Example: "a\r\nb\rc" gives starts 0, 3
    // and 5. A text ending in a break gets a last, empty line that starts at its size.
    if (std::memchr(begin + first, '\r', size - first) == nullptr) {
        // The common case: LF only, found with memchr.
        for (const char* at = begin + first;
             (at = static_cast<const char*>(std::memchr(at, '\n', begin + size - at)));) {
            ++at;
            starts_.push_back(static_cast<std::uint32_t>(at - begin));
        }
        return;
    }
    for (std::size_t i = first; i < size; ++i) {
        const char c = begin[i];
        if (c == '\n' || (c == '\r' && (i + 1 >= size || begin[i + 1] != '\n')))
            starts_.push_back(static_cast<std::uint32_t>(i + 1));
    }
}

std::uint32_t LineStarts::content_end(std::uint32_t line) const noexcept {
    std::uint32_t end = line + 1 < starts_.size() ? starts_[line + 1] : static_cast<std::uint32_t>(text_.size());
    if (line + 1 < starts_.size()) {
        if (end > starts_[line] && text_[end - 1] == '\n') --end;
        if (end > starts_[line] && text_[end - 1] == '\r') --end;
    }
    return end;
}

std::uint32_t LineStarts::line_of(std::uint32_t offset) const noexcept {
    // upper_bound finds the first start above `offset`, and the line before it holds the offset.
    auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
    if (after == starts_.begin()) return 0;  // before the first line's start (inside a BOM)
    return static_cast<std::uint32_t>(after - starts_.begin() - 1);
}

LinePosition LineStarts::position_of(std::uint32_t offset) const noexcept {
    const std::uint32_t line = line_of(offset);
    const std::uint32_t start = starts_[line];
    if (offset <= start) return {line, 0};
    // An offset past the text is clamped to its end before characters are counted.
    const std::uint32_t end = std::min<std::uint32_t>(offset, static_cast<std::uint32_t>(text_.size()));
    return {line, utf8::count_chars(text_.substr(start, end - start))};
}

LinePosition LineStarts::position_from(LinePosition known, std::uint32_t from, std::uint32_t offset) const noexcept {
    // The short count is taken only when `from` and `offset` are in order and both fall within
    // `known.line`; any other case bisects again.
    if (from <= offset && offset <= text_.size() && known.line < starts_.size() && starts_[known.line] <= from &&
        (known.line + 1 >= starts_.size() || offset < starts_[known.line + 1])) {
        return {known.line, known.column + utf8::count_chars(text_.substr(from, offset - from))};
    }
    return position_of(offset);
}

}  // namespace ostrel
