// A vector whose removals leave a hole: the child lists of round-trip
// collections (a mapping's pairs, a sequence's items).
//
// Handles remove entries anywhere, one at a time, and an entry of a node
// tree is large: a vector that closed the gap on every removal would move
// half the entries each time, and removing them all in random order would be
// quadratic. Here `extract` takes an entry out of its slot and leaves the
// slot empty, so no other entry moves and every slot keeps its number; the
// holes are tracked by LiveSlots (nodes/live_slots.hpp), made at the first
// hole, which turns a position into a slot and back in logarithmic time and
// lets iteration step over holes. `compact` closes the holes once they
// outnumber the entries, which moves each entry at most once for as many
// removals: every removal costs amortised logarithmic time.
//
// Invariants:
//  - Slots renumber only in `compact`, `take` and assignment; `extract`,
//    `restore` and appends keep every slot's number. Whoever keeps slot
//    numbers (a mapping's key index) drops or renumbers them after those.
//  - The last slot holds an entry: removing the last entry drops its slot
//    and the holes before it, so appends and `back` need no search.
//  - A hole holds a moved-from entry (no children, nothing to free).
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
    Entry& back() noexcept { return slots_.back(); }
    const Entry& back() const noexcept { return slots_.back(); }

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
    std::size_t slot_of(std::size_t position) const noexcept { return live_ ? live_->select(position) : position; }
    std::size_t position_of(std::size_t slot) const noexcept { return live_ ? live_->rank(slot) : slot; }
    // Takes the entry out of `slot`, which must hold one: the slot becomes a
    // hole and no other entry moves. Allocates only at the first hole (and
    // then changes nothing when that fails).
    Entry extract(std::size_t slot) {
        if (slot + 1 == slots_.size()) {
            // The last entry: its slot and the holes before it go.
            Entry taken = std::move(slots_.back());
            std::size_t count = slot;
            if (live_) {
                live_->remove(slot);
                while (count > 0 && !live_->is_live(count - 1)) --count;
                live_->truncate(count);
            }
            slots_.resize(count);
            return taken;
        }
        if (!live_) {
            auto live = std::make_unique<LiveSlots>(slots_.size());
            // Room for every size the entries had (`restore` may bring back
            // slots dropped before this), which their storage still has.
            live->reserve(slots_.capacity());
            live_ = std::move(live);
        }
        Entry taken = std::move(slots_[slot]);
        live_->remove(slot);
        return taken;
    }
    // Puts `entry` back into `slot`, undoing the `extract` that emptied it:
    // undone in the reverse order of the extractions, with no `compact` in
    // between, this finds every slot as it was and allocates nothing.
    void restore(std::size_t slot, Entry&& entry) noexcept {
        if (slot >= slots_.size()) {
            // The slots dropped with a removed last entry come back as holes;
            // the storage they had is still there.
            const std::size_t count = slots_.size();
            slots_.resize(slot + 1);
            if (live_) {
                for (std::size_t at = count; at <= slot; ++at) live_->push(false);
            }
        }
        slots_[slot] = std::move(entry);
        if (live_) live_->restore(slot);
    }
    // Closes the holes when they outnumber the entries, the entries keeping
    // their order; true when it did, and the slots were renumbered.
    bool compact() noexcept {
        if (!live_) return false;
        if (live_->holes() == 0) {
            live_.reset();
            return false;
        }
        if (live_->holes() <= live_->live()) return false;
        close_holes();
        return true;
    }

private:
    std::size_t first_slot() const noexcept { return live_ ? live_->first_live() : 0; }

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
    std::unique_ptr<LiveSlots> live_;  // none while every slot holds an entry
};

}  // namespace ostrel
