#include "nodes/live_slots.hpp"

#include <bit>

namespace ostrel {

namespace {

std::size_t lowest_bit(std::size_t at) noexcept { return at & (~at + 1); }

std::size_t blocks_for(std::size_t slots) noexcept {
    return (slots + LiveSlots::kBlockSlots - 1) / LiveSlots::kBlockSlots;
}

// The position of the set bit of `word` with `left` set bits below it.
std::size_t select_in_word(std::uint64_t word, std::size_t left) noexcept {
    std::size_t base = 0;
    for (;;) {
        const auto in_byte = static_cast<std::size_t>(std::popcount(word & 0xFFU));
        if (left < in_byte) break;
        left -= in_byte;
        word >>= 8;
        base += 8;
    }
    for (; left > 0; --left) word &= word - 1;
    return base + static_cast<std::size_t>(std::countr_zero(word));
}

}  // namespace

LiveSlots::LiveSlots(std::size_t count) : size_(count), live_(count), first_(0) {
    words_.assign((count + kWordBits - 1) / kWordBits, ~std::uint64_t{0});
    if (count % kWordBits != 0) words_.back() = (std::uint64_t{1} << (count % kWordBits)) - 1;
    const std::size_t blocks = blocks_for(count);
    tree_.assign(blocks + 1, 0);
    // Each block's count, then every node passes its sum on to its parent.
    for (std::size_t block = 0; block < blocks; ++block) {
        const std::size_t start = block * kBlockSlots;
        tree_[block + 1] = static_cast<std::uint32_t>(count - start < kBlockSlots ? count - start : kBlockSlots);
    }
    for (std::size_t at = 1; at <= blocks; ++at) {
        const std::size_t parent = at + lowest_bit(at);
        if (parent <= blocks) tree_[parent] += tree_[at];
    }
}

void LiveSlots::add(std::size_t block, bool up) noexcept {
    for (std::size_t at = block + 1; at < tree_.size(); at += lowest_bit(at)) {
        if (up) {
            ++tree_[at];
        } else {
            --tree_[at];
        }
    }
}

std::uint32_t LiveSlots::prefix(std::size_t blocks) const noexcept {
    std::uint32_t sum = 0;
    for (std::size_t at = blocks; at > 0; at -= lowest_bit(at)) sum += tree_[at];
    return sum;
}

void LiveSlots::remove(std::size_t slot) noexcept {
    words_[slot / kWordBits] &= ~(std::uint64_t{1} << (slot % kWordBits));
    add(slot / kBlockSlots, false);
    --live_;
    if (slot == first_) first_ = next_live(slot + 1);
}

void LiveSlots::restore(std::size_t slot) noexcept {
    words_[slot / kWordBits] |= std::uint64_t{1} << (slot % kWordBits);
    add(slot / kBlockSlots, true);
    ++live_;
    if (slot < first_) first_ = slot;
}

void LiveSlots::reserve(std::size_t count) {
    words_.reserve((count + kWordBits - 1) / kWordBits);
    tree_.reserve(blocks_for(count) + 1);
}

void LiveSlots::push(bool live) {
    const std::size_t slot = size_;
    // Sized by what the slot needs, not by what the last call added: a call
    // that failed half way leaves a spare word, which is clear.
    if (words_.size() <= slot / kWordBits) words_.push_back(0);
    const std::size_t block = slot / kBlockSlots;
    if (tree_.size() <= block + 1) {
        // A new last node of the tree, holding the sum of its range so far.
        const std::size_t at = block + 1;
        tree_.push_back(prefix(at - 1) - prefix(at - lowest_bit(at)));
    }
    ++size_;
    if (live) {
        words_[slot / kWordBits] |= std::uint64_t{1} << (slot % kWordBits);
        add(block, true);
        if (live_++ == 0) first_ = slot;
    } else if (live_ == 0) {
        first_ = size_;
    }
}

void LiveSlots::truncate(std::size_t count) noexcept {
    words_.resize((count + kWordBits - 1) / kWordBits);
    tree_.resize(blocks_for(count) + 1);
    size_ = count;
    if (live_ == 0) first_ = count;
}

std::size_t LiveSlots::rank(std::size_t slot) const noexcept {
    if (slot >= size_) return live_;
    const std::size_t word = slot / kWordBits;
    std::size_t before = prefix(slot / kBlockSlots);
    for (std::size_t w = slot / kBlockSlots * kBlockWords; w < word; ++w) {
        before += static_cast<std::size_t>(std::popcount(words_[w]));
    }
    const std::uint64_t below = (std::uint64_t{1} << (slot % kWordBits)) - 1;
    return before + static_cast<std::size_t>(std::popcount(words_[word] & below));
}

std::size_t LiveSlots::select(std::size_t position) const noexcept {
    // The longest run of blocks from the start holding at most `position`
    // live slots ends at the block sought.
    const std::size_t blocks = tree_.size() - 1;
    std::size_t step = 1;
    while (step * 2 <= blocks) step *= 2;
    std::size_t block = 0;
    std::size_t left = position;
    for (; step > 0; step /= 2) {
        if (block + step <= blocks && tree_[block + step] <= left) {
            block += step;
            left -= tree_[block];
        }
    }
    std::size_t word = block * kBlockWords;
    for (;; ++word) {
        const auto in_word = static_cast<std::size_t>(std::popcount(words_[word]));
        if (left < in_word) break;
        left -= in_word;
    }
    return word * kWordBits + select_in_word(words_[word], left);
}

std::size_t LiveSlots::next_live(std::size_t slot) const noexcept {
    if (slot >= size_) return size_;
    std::size_t word = slot / kWordBits;
    std::uint64_t bits = words_[word] & (~std::uint64_t{0} << (slot % kWordBits));
    while (bits == 0) {
        if (++word >= words_.size()) return size_;
        bits = words_[word];
    }
    return word * kWordBits + static_cast<std::size_t>(std::countr_zero(bits));
}

std::size_t LiveSlots::prev_live(std::size_t slot) const noexcept {
    std::size_t word = slot / kWordBits;
    std::uint64_t bits = 0;
    if (word < words_.size()) bits = words_[word] & ((std::uint64_t{1} << (slot % kWordBits)) - 1);
    while (bits == 0) bits = words_[--word];
    return word * kWordBits + (kWordBits - 1 - static_cast<std::size_t>(std::countl_zero(bits)));
}

}  // namespace ostrel
