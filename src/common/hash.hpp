// Seeded hashing for maps whose keys come from the input (anchor names, tag
// handles, merge-key texts). A fixed hash would let a crafted document put
// every key in one bucket; XXH3 keyed with a per-process random seed keeps
// lookups constant-time whatever the text holds.
//
// The seed is read once per process from getrandom(2), on first use, and is
// never observable: iteration order of such maps must not leak into output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace ostrel {

// The process-wide random seed (initialised on first call, thread-safe).
std::uint64_t process_hash_seed() noexcept;

// XXH3 of `bytes` keyed with the process seed.
std::uint64_t seeded_hash(std::string_view bytes) noexcept;

// Hash functor for string-keyed containers; transparent, so a map keyed by
// std::string can be probed with a std::string_view without a copy.
struct SeededStringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return static_cast<std::size_t>(seeded_hash(s)); }
};

template <class Key, class Value>
using SeededMap = std::unordered_map<Key, Value, SeededStringHash, std::equal_to<>>;

template <class Key>
using SeededSet = std::unordered_set<Key, SeededStringHash, std::equal_to<>>;

// Empties a table. clear() writes the whole bucket array even when the table
// holds nothing; tables emptied once per document mostly do.
template <class Table>
void clear_if_any(Table& table) noexcept {
    if (!table.empty()) table.clear();
}

}  // namespace ostrel
