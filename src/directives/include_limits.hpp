// The bounds of one directive expansion.
#pragma once

#include <cstdint>

namespace ostrel {

// Files open for expansion below the loaded text at once (the include chain).
inline constexpr std::uint32_t kMaxIncludeDepth = 50;
// Included-file loads of one call, nested or side by side; the next one fails.
inline constexpr std::uint32_t kMaxIncludedFiles = 10000;

}  // namespace ostrel
