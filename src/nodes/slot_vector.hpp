// A vector whose removals leave a hole: the child lists of round-trip
// collections (a mapping's pairs, a sequence's items).
//
// Handles remove entries anywhere, one at a time, and an entry of a node
// tree is large: a vector that closed the gap on every removal would move
// half the entries each time, and removing them all in random order would be
// quadratic. Here `remove` leaves the entry where it is and only stops
// counting it: no entry moves and every slot keeps its number, and the
// removed entry stays in its slot, untouched, until `restore` counts it
// again (an edit undone) or its hole is closed. The holes are tracked by
// LiveSlots (nodes/live_slots.hpp), made at the first removal, which turns a
// position into a slot and back in logarithmic time and lets iteration step
// over holes. `compact` frees the removed entries at the end and closes the
// holes once they outnumber the entries, which moves each entry at most
// once for as many removals: every removal costs amortised logarithmic time.
// An entry removed at random is never read again unless its hole is closed,
// where the entries around it are read in order anyway; `release` frees one
// at once (an edit does, when it may hold much).
//
// Invariants:
//  - Slots renumber only in `compact` (when it closes holes), `take` and
//    assignment; `remove`, `restore`, `release` and appends keep every
//    slot's number. Whoever keeps slot numbers (a mapping's key index)
//    renumbers or drops them after those.
//  - A hole holds the entry removed from it, or what is left of it once
//    released: iteration and positions pass it by; only `in_slot` reaches
//    it, by its slot.
//  - Without `live_` every slot holds an entry, and a position is its slot.
//
// The interface is the vector's for what users of the trees read (size,
// positions, bidirectional iteration, appends); iterators tell their slot.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "nodes/live_slots.hpp"

namespace ostrel {

template <class Entry>
class SlotVector {
    template <class Value>
    class Iterator {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = std::remove_const_t<Value>;
        using difference_type = std::ptrdiff_t;
        using pointer = Value*;
        using reference = Value&;

        Iterator() noexcept = default;
        Iterator(Value* base, const LiveSlots* live, std::size_t slot) noexcept
            : base_(base), live_(live), slot_(slot) {}
        // A mutable iterator reads as a constant one.
        operator Iterator<const Value>() const noexcept { return Iterator<const Value>(base_, live_, slot_); }

        Value& operator*() const noexcept { return base_[slot_]; }
        Value* operator->() const noexcept { return base_ + slot_; }
        Iterator& operator++() noexcept {
            slot_ = live_ ? live_->next_live(slot_ + 1) : slot_ + 1;
            return *this;
        }
        Iterator operator++(int) noexcept {
            Iterator before = *this;
            ++*this;
            return before;
        }
        Iterator& operator--() noexcept {
            slot_ = live_ ? live_->prev_live(slot_) : slot_ - 1;
            return *this;
        }
        Iterator operator--(int) noexcept {
            Iterator before = *this;
            --*this;
            return before;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) noexcept { return a.slot_ == b.slot_; }

        // The slot of the entry (the number of slots at the end).
        std::size_t slot() const noexcept { return slot_; }

    private:
        Value* base_ = nullptr;
        const LiveSlots* live_ = nullptr;
        std::size_t slot_ = 0;
    };

public:
    using value_type = Entry;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = Entry&;
    using const_reference = const Entry&;
    using iterator = Iterator<Entry>;
    using const_iterator = Iterator<const Entry>;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    SlotVector() noexcept = default;
    SlotVector(std::vector<Entry>&& entries) noexcept : slots_(std::move(entries)) {}  // NOLINT: implicit on purpose
    SlotVector(SlotVector&& other) noexcept : slots_(std::move(other.slots_)), live_(std::move(other.live_)) {
        other.slots_.clear();
    }
    SlotVector& operator=(SlotVector&& other) noexcept {
        if (this != &other) {
            // The old entries go after the new ones are in: they may hold `other`.
            std::vector<Entry> old = std::exchange(slots_, std::move(other.slots_));
            live_ = std::move(other.live_);
            other.slots_.clear();
        }
        return *this;
    }
    SlotVector& operator=(std::vector<Entry>&& entries) noexcept {
        std::vector<Entry> old = std::exchange(slots_, std::move(entries));
        live_.reset();
        return *this;
    }

    std::size_t size() const noexcept { return live_ ? live_->live() : slots_.size(); }
    bool empty() const noexcept { return size() == 0; }
    Entry& operator[](std::size_t position) noexcept { return slots_[slot_of(position)]; }
    const Entry& operator[](std::size_t position) const noexcept { return slots_[slot_of(position)]; }
    Entry& front() noexcept { return slots_[first_slot()]; }
    const Entry& front() const noexcept { return slots_[first_slot()]; }
    Entry& back() noexcept { return slots_[last_slot()]; }
    const Entry& back() const noexcept { return slots_[last_slot()]; }

    iterator begin() noexcept { return iterator(slots_.data(), live_.get(), first_slot()); }
    iterator end() noexcept { return iterator(slots_.data(), live_.get(), slots_.size()); }
    const_iterator begin() const noexcept { return const_iterator(slots_.data(), live_.get(), first_slot()); }
    const_iterator end() const noexcept { return const_iterator(slots_.data(), live_.get(), slots_.size()); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

    void reserve(std::size_t count) { slots_.reserve(slots_.size() - size() + count); }
    void push_back(Entry&& entry) { emplace_back(std::move(entry)); }
    template <class... Args>
    Entry& emplace_back(Args&&... args) {
        slots_.emplace_back(std::forward<Args>(args)...);
        if (live_) {
            try {
                live_->push(true);
            } catch (...) {
                slots_.pop_back();
                throw;
            }
        }
        return slots_.back();
    }
    void clear() noexcept {
        slots_.clear();
        live_.reset();
    }
    // The entries as a plain vector, leaving this empty.
    std::vector<Entry> take() noexcept {
        close_holes();
        std::vector<Entry> taken = std::move(slots_);
        slots_.clear();
        return taken;
    }

    // ---- Slots.
    // The slot of the entry at `position` (below `size()`), and back.
    std::size_t slot_of(std::size_t position) const noexcept {
        if (!live_) return position;
        // Entries removed only from the front leave the rest in a row.
        if (live_->first_live() == live_->holes()) return live_->first_live() + position;
        return live_->select(position);
    }
    std::size_t position_of(std::size_t slot) const noexcept {
        if (!live_) return slot;
        if (live_->first_live() == live_->holes()) return slot - live_->first_live();
        return live_->rank(slot);
    }
    // Slots, holding an entry or not.
    std::size_t slot_count() const noexcept { return slots_.size(); }
    // The entry in `slot`, which must hold one.
    Entry& in_slot(std::size_t slot) noexcept { return slots_[slot]; }
    const Entry& in_slot(std::size_t slot) const noexcept { return slots_[slot]; }
    // Stops counting the entry in `slot`, which must be counted: it stays in
    // its slot until `restore`, `release` or the closing of its hole.
    // Allocates only at the first removal (and then changes nothing when
    // that fails).
    void remove(std::size_t slot) {
        if (!live_) live_ = std::make_unique<LiveSlots>(slots_.size());
        live_->remove(slot);
    }
    // Counts the entry in `slot` again, which `remove` left there (with no
    // `release` or `compact` since).
    void restore(std::size_t slot) noexcept { live_->restore(slot); }
    // Frees now what the removed entry in `slot` holds.
    void release(std::size_t slot) noexcept { Entry dropped = std::move(slots_[slot]); }
    // The holes before the last entry outnumber the entries: `compact`
    // closes them.
    bool sparse() const noexcept { return live_ && used_slots() - live_->live() > live_->live(); }
    // Frees the removed entries after the last entry, dropping their slots,
    // and closes the holes when they outnumber the entries (the entries
    // keeping their order, each one's slot becoming its position); true
    // when it closed them.
    bool compact() noexcept {
        if (!live_) return false;
        const bool closing = sparse();
        if (const std::size_t count = used_slots(); count < slots_.size()) {
            slots_.resize(count);
            live_->truncate(count);
        }
        if (closing) close_holes();
        return closing;
    }

private:
    std::size_t first_slot() const noexcept { return live_ ? live_->first_live() : 0; }
    // Removed entries after the last one stay until `compact`.
    std::size_t last_slot() const noexcept { return live_ ? live_->prev_live(slots_.size()) : slots_.size() - 1; }
    // The slots up to the last entry.
    std::size_t used_slots() const noexcept {
        if (!live_) return slots_.size();
        return live_->live() == 0 ? 0 : live_->prev_live(slots_.size()) + 1;
    }

    void close_holes() noexcept {
        if (!live_) return;
        std::size_t to = 0;
        for (std::size_t from = live_->first_live(); from < slots_.size(); from = live_->next_live(from + 1)) {
            if (from != to) slots_[to] = std::move(slots_[from]);
            ++to;
        }
        slots_.resize(to);
        live_.reset();
    }

    std::vector<Entry> slots_;
    // Made at the first removal, kept until the holes are closed; without it
    // every slot holds an entry.
    std::unique_ptr<LiveSlots> live_;
};

}  // namespace ostrel
