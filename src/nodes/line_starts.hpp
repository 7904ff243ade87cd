// Where each line of a text begins, and the line and column of any byte
// offset, found by bisection. One table per composed text serves the
// composer (the end of every node) and comment attachment (blank lines).
//
// A line break is LF, CR LF or a lone CR, as for every Span. After a leading
// byte-order mark the first line begins at offset 3; offsets below the first
// line's start count as line 0, column 0. Columns count characters (UTF-8
// lead bytes), a tab counting as one.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace ostrel {

struct LinePosition {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

class LineStarts {
public:
    LineStarts() = default;
    explicit LineStarts(std::string_view text);

    std::uint32_t line_count() const noexcept { return static_cast<std::uint32_t>(starts_.size()); }
    std::uint32_t start(std::uint32_t line) const noexcept { return starts_[line]; }
    // Offset just past the line's content, before its line break (or the
    // end of the text for the last line).
    std::uint32_t content_end(std::uint32_t line) const noexcept;

    // The last line whose start is not above `offset`.
    std::uint32_t line_of(std::uint32_t offset) const noexcept;
    LinePosition position_of(std::uint32_t offset) const noexcept;
    // The same, knowing that `from` (an offset at a known position) lies on
    // the same line before `offset` or may do: only the characters between
    // them are counted when it does.
    LinePosition position_from(LinePosition known, std::uint32_t from, std::uint32_t offset) const noexcept;

private:
    std::string_view text_;
    std::vector<std::uint32_t> starts_;
};

}  // namespace ostrel
