// The child lists of round-trip collections: removals anywhere move no other
// entry, every answer (positions, iteration both ways, front and back) is a
// plain vector's, an undone removal gives back its slot, and closing the
// holes costs each removal a bounded number of moves.
#include "nodes/slot_vector.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "nodes/live_slots.hpp"

namespace ostrel {
namespace {

// Rank and select against a count of the bits, across word and block
// boundaries, as slots are removed, restored, pushed and dropped.
TEST(LiveSlots, RankAndSelectFollowTheLiveSlots) {
    std::mt19937 random(3);
    for (const std::size_t count :
         {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{513}, std::size_t{2000}}) {
        LiveSlots live(count);
        std::vector<bool> model(count, true);
        for (int step = 0; step < 1500; ++step) {
            const std::size_t roll = random() % 10;
            if (roll < 6 && !model.empty()) {
                const std::size_t slot = random() % model.size();
                if (model[slot]) {
                    live.remove(slot);
                } else {
                    live.restore(slot);
                }
                model[slot] = !model[slot];
            } else if (roll < 9) {
                const bool alive = random() % 2 == 0;
                live.push(alive);
                model.push_back(alive);
            } else {
                // Trailing holes dropped.
                std::size_t keep = model.size();
                while (keep > 0 && !model[keep - 1]) --keep;
                live.truncate(keep);
                model.resize(keep);
            }
            ASSERT_EQ(live.size(), model.size());
            std::size_t before = 0;
            std::size_t first = model.size();
            for (std::size_t slot = 0; slot < model.size(); ++slot) {
                ASSERT_EQ(live.is_live(slot), model[slot]);
                ASSERT_EQ(live.rank(slot), before) << "slot " << slot << " of " << model.size();
                if (model[slot]) {
                    ASSERT_EQ(live.select(before), slot);
                    if (first == model.size()) first = slot;
                    ++before;
                }
                const std::size_t next =
                    std::find(model.begin() + static_cast<std::ptrdiff_t>(slot), model.end(), true) - model.begin();
                ASSERT_EQ(live.next_live(slot), next);
                if (before > 0) {
                    const std::size_t upto = slot + 1;
                    std::size_t prev = upto;
                    while (!model[--prev]) {
                    }
                    ASSERT_EQ(live.prev_live(upto), prev);
                }
            }
            ASSERT_EQ(live.live(), before);
            ASSERT_EQ(live.first_live(), first);
        }
    }
}

std::vector<std::string> contents(const SlotVector<std::string>& list) {
    return std::vector<std::string>(list.begin(), list.end());
}

std::vector<std::string> contents_backwards(const SlotVector<std::string>& list) {
    return std::vector<std::string>(list.rbegin(), list.rend());
}

// Random appends, removals anywhere (single and several at once, sometimes
// undone), and closing the holes, against a vector.
TEST(SlotVector, AnswersAsAVectorThroughRemovalsAnywhere) {
    std::mt19937 random(11);
    SlotVector<std::string> list;
    std::vector<std::string> model;
    int next = 0;
    for (int i = 0; i < 300; ++i) {
        list.push_back(std::to_string(next));
        model.push_back(std::to_string(next++));
    }
    for (int step = 0; step < 2000; ++step) {
        const std::size_t roll = random() % 10;
        if (roll < 3 || model.empty()) {
            list.push_back(std::to_string(next));
            model.push_back(std::to_string(next++));
        } else if (roll < 9) {
            // A few positions, ascending, near the ends or anywhere.
            std::vector<std::size_t> positions;
            for (std::size_t n = 1 + random() % 3; n-- > 0;) {
                const std::size_t pick = random() % 3;
                positions.push_back(pick == 0 ? 0 : pick == 1 ? model.size() - 1 : random() % model.size());
            }
            std::sort(positions.begin(), positions.end());
            positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
            std::vector<std::size_t> slots;
            for (std::size_t p : positions) slots.push_back(list.slot_of(p));
            // Every other entry stays where it is.
            std::vector<const std::string*> addresses;
            for (const std::string& entry : list) addresses.push_back(&entry);
            for (std::size_t slot : slots) list.remove(slot);
            for (std::size_t n = 0; n < positions.size(); ++n) {
                // Left where it was, unseen.
                ASSERT_EQ(list.in_slot(slots[n]), model[positions[n]]);
            }
            {
                std::size_t at = 0;
                std::size_t gone = 0;
                for (const std::string& entry : list) {
                    while (gone < positions.size() && positions[gone] == at + gone) ++gone;
                    ASSERT_EQ(&entry, addresses[at + gone]);
                    ++at;
                }
            }
            if (random() % 4 == 0) {
                // Undone: the same slots again.
                for (std::size_t slot : slots) list.restore(slot);
                for (std::size_t n = 0; n < positions.size(); ++n) ASSERT_EQ(list.slot_of(positions[n]), slots[n]);
            } else {
                for (std::size_t n = positions.size(); n-- > 0;) {
                    if (random() % 2 == 0) {
                        list.release(slots[n]);
                        ASSERT_TRUE(list.in_slot(slots[n]).empty());
                    }
                    model.erase(model.begin() + static_cast<std::ptrdiff_t>(positions[n]));
                }
                if (random() % 2 == 0) list.compact();
            }
        } else {
            const std::size_t before = list.slot_count();
            const bool closed = list.compact();
            // Closed, every slot is its entry's position; else only the
            // removed entries at the end went.
            if (closed) {
                ASSERT_EQ(list.slot_count(), model.size());
            } else {
                ASSERT_LE(list.slot_count(), before);
            }
        }
        ASSERT_EQ(list.size(), model.size()) << "step " << step;
        ASSERT_EQ(contents(list), model) << "step " << step;
        std::vector<std::string> backwards(model.rbegin(), model.rend());
        ASSERT_EQ(contents_backwards(list), backwards) << "step " << step;
        for (std::size_t i = 0; i < model.size(); ++i) {
            ASSERT_EQ(list[i], model[i]);
            ASSERT_EQ(list.position_of(list.slot_of(i)), i);
        }
        if (!model.empty()) {
            ASSERT_EQ(list.front(), model.front());
            ASSERT_EQ(list.back(), model.back());
            ASSERT_EQ(std::prev(list.end()).slot(), list.slot_of(model.size() - 1));
        }
    }
    const std::vector<std::string> taken = list.take();
    EXPECT_EQ(taken, model);
    EXPECT_TRUE(list.empty());
}

// Counts the moves of its entries.
struct Counted {
    static inline std::size_t moves = 0;
    int value = 0;
    Counted() = default;
    explicit Counted(int v) : value(v) {}
    Counted(Counted&& other) noexcept : value(other.value) { ++moves; }
    Counted& operator=(Counted&& other) noexcept {
        value = other.value;
        ++moves;
        return *this;
    }
};

// Removing every entry in random order, as `del` of every key of a mapping
// does, moves each entry a bounded number of times: no removal shifts the
// entries after it.
TEST(SlotVector, RemovingInRandomOrderMovesEachEntryABoundedNumberOfTimes) {
    constexpr int kCount = 20000;
    SlotVector<Counted> list;
    list.reserve(kCount);
    for (int i = 0; i < kCount; ++i) list.emplace_back(i);
    std::vector<int> order(kCount);
    for (int i = 0; i < kCount; ++i) order[static_cast<std::size_t>(i)] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    // Which value stands at which position, as a model, by value.
    std::vector<int> model(order.size());
    for (int i = 0; i < kCount; ++i) model[static_cast<std::size_t>(i)] = i;
    Counted::moves = 0;
    for (int value : order) {
        const auto position =
            static_cast<std::size_t>(std::lower_bound(model.begin(), model.end(), value) - model.begin());
        const std::size_t slot = list.slot_of(position);
        ASSERT_EQ(list.in_slot(slot).value, value);
        list.remove(slot);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(position));
        list.compact();
    }
    EXPECT_TRUE(list.empty());
    // The moves of closing the holes once they outnumber the entries, which
    // come to at most one per removal. Shifting the entries after each one
    // would take some kCount^2 / 4.
    EXPECT_LE(Counted::moves, 2u * kCount);
}

}  // namespace
}  // namespace ostrel
