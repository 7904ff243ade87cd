// The table of every file a load read, by file id: node spans carry these ids
// (0 is the loaded text, the others files read for configuration directives),
// so whoever keeps trees keeps the table that names their positions and
// holds the texts they borrow from.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace ostrel {

// Paths are bytes, as the file system gives them.
//
// `sources` is a deque so that appending never moves a text: node trees
// borrow their scalars from these texts, for as long as the table lives
// (moving the table keeps them in place too).
struct FileTable {
    std::vector<std::string> paths;
    std::deque<std::string> sources;

    std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(paths.size()); }
};

}  // namespace ostrel
