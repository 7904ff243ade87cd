// Every limit the library sets on what it reads and writes, in one place.
// Messages that name a limit are formatted from these constants.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ostrel {

// Reading.
// Levels of nodes the decoder builds from the text.
inline constexpr std::uint32_t kMaxNestingDepth = 1000;
// Flow collections open at once in the scanner.
inline constexpr std::uint32_t kMaxFlowDepth = 1000;
// Nodes that aliases may copy in one call, across documents (anchored values
// count as well: their stored copy costs as much as an alias).
inline constexpr std::uint32_t kAliasNodeBudget = 10'000'000;
// Nesting of tuples made from collection keys beyond which a key is hashed
// on a fresh stack segment (the interpreter hashes tuples recursively).
inline constexpr std::uint32_t kDeepKeyNesting = 10'000;

// Writing.
// Nesting of Python objects the encoder follows; deeper objects (and
// self-references) are refused.
inline constexpr std::uint32_t kMaxEncodeDepth = 999;
// Characters of an implicit key that readers accept; longer keys are written
// in the explicit "? " form.
inline constexpr std::size_t kMaxImplicitKeyChars = 1024;

}  // namespace ostrel
