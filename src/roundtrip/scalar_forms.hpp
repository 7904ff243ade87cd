// How the round-trip writer puts one scalar's text back into YAML: which
// form reads back as the stored text, and the block scalar forms.
//
// A scalar keeps its style when that style can carry its text; otherwise it
// is double-quoted, which carries any text. What a style cannot carry:
//  - plain: a line feed (a blank line inside a multi-line plain scalar
//    leaves one in its text), a leading byte-order mark, or a leading "-",
//    "?" or ":" that would read as an indicator; inside a flow collection
//    also flow indicators, ": " and a trailing ":";
//  - single-quoted: line breaks (they would fold) and the characters the
//    scanner refuses, which quotes cannot escape;
//  - literal and folded: carriage returns, refused characters, and block
//    scalars inside flow collections.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/byte_buffer.hpp"

namespace ostrel {

// A character the scanner refuses anywhere in a text: C0 controls other than
// tab, LF and CR, DEL, C1 controls other than U+0085, U+FFFE and U+FFFF.
bool has_refused_characters(std::string_view text) noexcept;

// The plain text needs double quotes where it stands.
bool plain_text_needs_double_quotes(std::string_view text, bool in_flow) noexcept;

// Plain text that would read as a directive or a document marker where it
// starts a line: it begins with "%", or with "---" or "..." followed by a
// blank or the end.
bool plain_text_is_line_start_marker(std::string_view text) noexcept;

// The single-quoted form cannot carry the text.
bool single_quotes_cannot_carry(std::string_view text) noexcept;

// A literal or folded block scalar can carry the text (any indentation).
bool block_scalar_can_carry(std::string_view text) noexcept;

// Whether the verbatim source of a block scalar (from its indicator through
// its last line break) reads back the same when written where its parent
// block node stands at column `parent_indent` (-1 at a document root): its
// header has no indentation digit (which counts from the parent), every
// content line stays right of the parent, and it ends with a line break.
bool raw_block_scalar_fits(std::string_view raw, std::int64_t parent_indent) noexcept;

// Lines with nothing on them at the end of the verbatim source of a clipped
// or stripped block scalar: blank lines after it, kept in its source but not
// in its text.
std::size_t raw_trailing_empty_lines(std::string_view raw) noexcept;

// The comment on the header line of a block scalar's verbatim source (`raw`,
// from its indicator on): what is kept of it (the characters after the "#"
// as a comment read from the text keeps them, scanner/scanner.hpp) and the
// blanks before its "#". None when the header line holds no comment.
struct RawHeaderComment {
    std::string_view text;
    std::uint32_t spaces = 0;
};
std::optional<RawHeaderComment> raw_header_comment(std::string_view raw) noexcept;

// Writes `text` as a literal ('|') or folded ('>') block scalar whose lines
// stand at column `content_indent`, for a parent block node at column
// `parent_indent` (-1 at a document root): header (indicator, indentation
// digit when the first non-empty line begins with a space, chomping from the
// trailing line feeds; with no content a digit too, so that the next line
// is no content), then "#" and `comment` (a kept comment, written as it
// is) on the header line when given, then the
// lines, so that it reads back exactly as `text`. The caller checks
// block_scalar_can_carry first. Returns false (writing nothing) when the
// indentation digit would exceed 9.
bool write_block_scalar(ByteBuffer& out, std::string_view text, bool folded, std::uint32_t content_indent,
                        std::int64_t parent_indent, std::optional<std::string_view> comment,
                        std::uint32_t comment_spaces);

}  // namespace ostrel
