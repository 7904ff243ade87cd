// A position in a loaded text, shared by every layer that reports where
// something is: the scanner's events, the decoder's errors, the node tree.
#pragma once

#include <cstdint>

namespace ostrel {

// Everything counts from 0. Columns count characters (a tab is one), offsets
// count bytes (a leading BOM is bytes 0-2). Positions are 32-bit: a text is
// at most 4 GiB - 1 bytes long.
struct Span {
    std::uint32_t file_id = 0;
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    std::uint32_t offset = 0;

    friend bool operator==(const Span&, const Span&) = default;
};

}  // namespace ostrel
