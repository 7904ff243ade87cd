#include "nodes/live_slots.hpp"

#include <array>
#include <bit>

#include "common/utf8.hpp"

namespace ostrel {

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

std::size_t lowest_bit(std::size_t at) noexcept { return at & (~at + 1); }

std::size_t words_for(std::size_t slots) noexcept { return (slots + LiveSlots::kWordBits - 1) / LiveSlots::kWordBits; }

// The live slots of one word.
std::size_t count_live(std::uint64_t word) noexcept {
    return utf8::count_bits(static_cast<std::uint32_t>(word)) +
           utf8::count_bits(static_cast<std::uint32_t>(word >> 32));
}

// For every byte value and n, the position of its set bit with n set bits
// below it (8 when there is none).
constexpr std::array<std::array<std::uint8_t, 8>, 256> kSelectInByte = [] {
    std::array<std::array<std::uint8_t, 8>, 256> table{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        std::size_t n = 0;
        for (auto& at : table[byte]) at = 8;
        for (std::uint8_t bit = 0; bit < 8; ++bit) {
            if ((byte >> bit) & 1U) table[byte][n++] = bit;
        }
    }
    return table;
}();

// The position of the set bit of `word` with `left` set bits below it,
// which must exist. The set bits of each byte and of the bytes below it are
// summed into that byte for all bytes at once; the bytes whose sum is at
// most `left` come below the one sought.
std::size_t select_in_word(std::uint64_t word, std::size_t left) noexcept {
    std::uint64_t sums = word - ((word >> 1) & 0x5555555555555555ULL);
    sums = (sums & 0x3333333333333333ULL) + ((sums >> 2) & 0x3333333333333333ULL);
    sums = ((sums + (sums >> 4)) & 0x0F0F0F0F0F0F0F0FULL) * kOnes;
    // A byte's high bit stays set when its sum exceeds `left` (sums are at
    // most 64, so no byte borrows from the next).
    const std::uint64_t above = ((sums | kHighs) - (left + 1) * kOnes) & kHighs;
    const std::size_t byte = 8 - static_cast<std::size_t>(((above >> 7) * kOnes) >> 56);
    const std::size_t below = byte == 0 ? 0 : static_cast<std::size_t>((sums >> (8 * byte - 8)) & 0xFFU);
    return 8 * byte + kSelectInByte[(word >> (8 * byte)) & 0xFFU][left - below];
}

}  // namespace

LiveSlots::LiveSlots(std::size_t count) : size_(count), live_(count), first_(0) {
    const std::size_t words = words_for(count);
    words_.assign(words, ~std::uint64_t{0});
    if (count % kWordBits != 0) words_.back() = (std::uint64_t{1} << (count % kWordBits)) - 1;
    tree_.assign(words + 1, 0);
    // Each word's count, then every node passes its sum on to its parent.
    for (std::size_t word = 0; word < words; ++word)
        tree_[word + 1] = static_cast<std::uint32_t>(count_live(words_[word]));
    for (std::size_t at = 1; at <= words; ++at) {
        const std::size_t parent = at + lowest_bit(at);
        if (parent <= words) tree_[parent] += tree_[at];
    }
    top_step_ = words == 0 ? 0 : std::bit_floor(words);
}

void LiveSlots::add(std::size_t word, bool up) noexcept {
    for (std::size_t at = word + 1; at < tree_.size(); at += lowest_bit(at)) {
        if (up) {
            ++tree_[at];
        } else {
            --tree_[at];
        }
    }
}

std::size_t LiveSlots::prefix(std::size_t words) const noexcept {
    std::size_t sum = 0;
    for (std::size_t at = words; at > 0; at -= lowest_bit(at)) sum += tree_[at];
    return sum;
}

void LiveSlots::remove(std::size_t slot) noexcept {
    words_[slot / kWordBits] &= ~(std::uint64_t{1} << (slot % kWordBits));
    add(slot / kWordBits, false);
    --live_;
    if (slot == first_) first_ = next_live(slot + 1);
}

void LiveSlots::restore(std::size_t slot) noexcept {
    words_[slot / kWordBits] |= std::uint64_t{1} << (slot % kWordBits);
    add(slot / kWordBits, true);
    ++live_;
    if (slot < first_) first_ = slot;
}

void LiveSlots::push(bool live) {
    const std::size_t slot = size_;
    const std::size_t word = slot / kWordBits;
    if (words_.size() <= word) {
        // A new word, and the tree's node for it, holding the sum of its
        // range so far. Sized by what the slot needs: a call that failed
        // half way leaves a spare clear word.
        if (tree_.size() <= words_.size() + 1) {
            const std::size_t at = words_.size() + 1;
            tree_.push_back(static_cast<std::uint32_t>(prefix(at - 1) - prefix(at - lowest_bit(at))));
        }
        words_.push_back(0);
        top_step_ = std::bit_floor(words_.size());
    }
    ++size_;
    if (live) {
        words_[word] |= std::uint64_t{1} << (slot % kWordBits);
        add(word, true);
        if (live_++ == 0) first_ = slot;
    } else if (live_ == 0) {
        first_ = size_;
    }
}

void LiveSlots::truncate(std::size_t count) noexcept {
    const std::size_t words = words_for(count);
    words_.resize(words);
    tree_.resize(words + 1);
    top_step_ = words == 0 ? 0 : std::bit_floor(words);
    size_ = count;
    if (live_ == 0) first_ = count;
}

std::size_t LiveSlots::rank(std::size_t slot) const noexcept {
    if (slot >= size_) return live_;
    const std::size_t word = slot / kWordBits;
    const std::uint64_t below = (std::uint64_t{1} << (slot % kWordBits)) - 1;
    return prefix(word) + count_live(words_[word] & below);
}

std::size_t LiveSlots::select(std::size_t position) const noexcept {
    // The longest run of words from the start holding at most `position`
    // live slots ends at the word sought.
    const std::size_t words = tree_.size() - 1;
    std::size_t word = 0;
    std::size_t left = position;
    for (std::size_t step = top_step_; step > 0; step /= 2) {
        const std::size_t next = word + step;
        if (next <= words && tree_[next] <= left) {
            word = next;
            left -= tree_[next];
        }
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
