// Which slots of a list hold an entry, for lists whose removals leave a hole
// instead of moving the entries after it (nodes/slot_vector.hpp).
//
// One bit per slot, 64 to a word, and the number of live slots of every word
// in a Fenwick tree over the words. So:
//  - rank (how many live slots come before a slot: its entry's position) and
//    select (the slot of the entry at a position) take logarithmic time: a
//    walk through the tree, then a count within one word, done on the whole
//    word at once rather than bit by bit;
//  - the step to the next or previous live slot skips 64 holes at a time;
//  - removing or restoring a slot changes one bit and the tree's path above
//    its word.
// The tree is half a bit per slot; making one for n slots, all live, costs
// n / 32 writes.
//
// Invariants: the bits past the last slot are clear; `first_` is the first
// live slot (`size()` when there is none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel {

class LiveSlots {
public:
    // `count` slots, all live.
    explicit LiveSlots(std::size_t count);

    std::size_t size() const noexcept { return size_; }
    std::size_t live() const noexcept { return live_; }
    std::size_t holes() const noexcept { return size_ - live_; }
    bool is_live(std::size_t slot) const noexcept { return (words_[slot / kWordBits] >> (slot % kWordBits)) & 1U; }

    // Makes the live `slot` a hole, or the hole `slot` live again.
    void remove(std::size_t slot) noexcept;
    void restore(std::size_t slot) noexcept;
    // One more slot, after the others: live or a hole.
    void push(bool live);
    // Drops the slots from `count` on, which must all be holes.
    void truncate(std::size_t count) noexcept;

    // Live slots before `slot`.
    std::size_t rank(std::size_t slot) const noexcept;
    // The live slot with `position` live slots before it; `position` must be
    // below `live()`.
    std::size_t select(std::size_t position) const noexcept;
    // The first live slot at or after `slot`; `size()` when none.
    std::size_t next_live(std::size_t slot) const noexcept;
    // The last live slot before `slot`, which must exist.
    std::size_t prev_live(std::size_t slot) const noexcept;
    std::size_t first_live() const noexcept { return first_; }

    static constexpr std::size_t kWordBits = 64;

private:
    // The tree, 1-based: node w sums the words (w - lowbit(w), w].
    void add(std::size_t word, bool up) noexcept;
    std::size_t prefix(std::size_t words) const noexcept;

    std::vector<std::uint64_t> words_;
    std::vector<std::uint32_t> tree_{0};
    std::size_t top_step_ = 0;  // the highest power of two not above the words
    std::size_t size_ = 0;
    std::size_t live_ = 0;
    std::size_t first_ = 0;
};

}  // namespace ostrel
