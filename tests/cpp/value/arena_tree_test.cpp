// Arena trees: lists and boxes in an arena, freeing by releasing the arena,
// copies between heap and arena, and the check that a tree lives where it
// should.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <string>

#include "common/arena.hpp"
#include "value/value.hpp"

namespace ostrel {
namespace {

YamlValue str(std::string_view s) { return YamlValue::string(Text::borrow(s)); }

void on_small_stack(std::function<void()> body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto trampoline = [](void* arg) -> void* {
        (*static_cast<std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &body), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// Sequence -> mapping value -> tagged, `depth` levels, all in `arena`.
YamlValue build_deep_in(Arena& arena, std::size_t depth) {
    YamlValue v = YamlValue::string(Text::borrow(arena.copy("bottom")));
    for (std::size_t i = 0; i < depth; ++i) {
        switch (i % 3) {
            case 0: {
                ItemList items(&arena);
                items.push_back(std::move(v));
                items.push_back(YamlValue::integer(static_cast<std::int64_t>(i)));
                v = YamlValue::sequence(std::move(items));
                break;
            }
            case 1: {
                PairList pairs(&arena);
                pairs.push_back({str("k"), std::move(v)});
                v = YamlValue::mapping(std::move(pairs));
                break;
            }
            default: v = YamlValue::tagged(arena, Text::borrow("!t"), std::move(v)); break;
        }
    }
    return v;
}

TEST(Arena, AllocatesCopiesAndReleases) {
    Arena arena(64);
    std::string_view a = arena.copy("hello");
    EXPECT_EQ(a, "hello");
    EXPECT_TRUE(arena.contains(a.data()));
    EXPECT_EQ(arena.copy(""), std::string_view());
    EXPECT_EQ(arena.copied(), 5u);

    // The latest allocation grows in place while its block has room.
    auto* p = static_cast<char*>(arena.allocate(16, 8));
    EXPECT_TRUE(arena.extend(p, 16, 64));
    EXPECT_FALSE(arena.extend(const_cast<char*>(a.data()), 5, 10));  // not the latest

    // A large request gets a block of its own; small ones go on from the
    // current block.
    auto* big = static_cast<char*>(arena.allocate(1 << 20, 16));
    auto* small = static_cast<char*>(arena.allocate(8, 8));
    EXPECT_TRUE(arena.contains(big));
    EXPECT_TRUE(arena.contains(big + (1 << 20) - 1));
    EXPECT_EQ(small, p + 64);
    EXPECT_GE(arena.used(), (1u << 20) + 64);

    arena.release();
    EXPECT_FALSE(arena.contains(a.data()));
    EXPECT_EQ(arena.used(), 0u);
    EXPECT_EQ(arena.copy("again"), "again");
}

TEST(ValueList, GrowsMovesAndAssignsInItsArenaOrOnTheHeap) {
    Arena arena;
    for (Arena* where : {static_cast<Arena*>(nullptr), &arena}) {
        ItemList items(where);
        for (int i = 0; i < 100; ++i) items.push_back(YamlValue::integer(i));
        ASSERT_EQ(items.size(), 100u);
        for (int i = 0; i < 100; ++i) EXPECT_EQ(items[static_cast<std::size_t>(i)].as_int(), i);
        EXPECT_EQ(items.in_arena(), where != nullptr);
        if (where) {
            EXPECT_TRUE(arena.contains(items.data()));
        }

        ItemList moved = std::move(items);
        EXPECT_EQ(moved.size(), 100u);
        EXPECT_TRUE(items.empty());
        EXPECT_EQ(items.arena(), where);  // a moved-from list keeps drawing from its arena
        items.push_back(str("again"));
        EXPECT_EQ(items.size(), 1u);

        moved.pop_back();
        EXPECT_EQ(moved.back().as_int(), 98);
        std::vector<YamlValue> fresh;
        fresh.push_back(str("a"));
        fresh.push_back(str("b"));
        moved = std::move(fresh);
        ASSERT_EQ(moved.size(), 2u);
        EXPECT_EQ(moved[1].as_string(), "b");
        moved.clear();
        EXPECT_TRUE(moved.empty());
    }
}

// Reserving "one more" again and again (a mapping that many merge sources
// feed) must move the elements a logarithmic number of times: exact steps
// copy quadratically, and in an arena every abandoned block stays allocated.
TEST(ValueList, RepeatedSmallReservesGrowGeometrically) {
    Arena arena;
    for (Arena* where : {static_cast<Arena*>(nullptr), &arena}) {
        ItemList items(where);
        items.reserve(3);
        EXPECT_EQ(items.capacity(), 3u);  // the first reservation is exact
        int moves = 0;
        for (int i = 0; i < 20000; ++i) {
            const std::size_t before = items.capacity();
            items.reserve(items.size() + 1);
            if (items.capacity() != before) ++moves;
            items.push_back(YamlValue::integer(i));
        }
        EXPECT_LE(moves, 20);
        EXPECT_EQ(items[19999].as_int(), 19999);
    }
}

TEST(ArenaTree, HundredThousandLevelsFreeByReleaseOnA256KiBStack) {
    constexpr std::size_t kDepth = 100'000;
    on_small_stack([] {
        Arena arena;
        YamlValue tree = build_deep_in(arena, kDepth);
        EXPECT_TRUE(value_tree_in_arena(tree, arena));

        // A heap copy is a heap tree (and frees itself); an arena copy lives
        // wholly in its own arena.
        YamlValue heap_copy = copy_value(tree, nullptr);
        EXPECT_TRUE(heap_copy == tree);
        EXPECT_FALSE(value_tree_in_arena(heap_copy, arena));
        Arena other;
        YamlValue arena_copy = copy_value(tree, &other);
        EXPECT_TRUE(value_tree_in_arena(arena_copy, other));
        EXPECT_TRUE(arena_copy == tree);

        // Dropping arena values walks nothing; releasing frees them.
        drop_value_tree(std::move(tree));
        drop_value_tree(std::move(arena_copy));
        other.release();
        arena.release();
        EXPECT_EQ(count_value_nodes(heap_copy), 1 + kDepth + (kDepth + 2) / 3 + (kDepth + 1) / 3);
    });
}

TEST(ArenaTree, CopiesMoveOwnedTextIntoTheArena) {
    Arena arena;
    ItemList items(&arena);
    items.push_back(YamlValue::string(Text::own("owned")));
    items.push_back(YamlValue::big_int(Text::own("123456789012345678901234567890")));
    YamlValue impure = YamlValue::sequence(std::move(items));
    EXPECT_FALSE(value_tree_in_arena(impure, arena));  // owned text would never be freed

    YamlValue copy = copy_value(impure, &arena);
    EXPECT_TRUE(value_tree_in_arena(copy, arena));
    EXPECT_TRUE(copy == impure);
    EXPECT_TRUE(arena.contains(copy.items()[0].as_string().data()));
    // The impure tree's owned text is freed by hand here, as an arena list
    // never frees its elements.
    for (YamlValue& item : impure.items()) item = YamlValue::null();
}

TEST(ArenaTree, HeapPartsAreReported) {
    Arena arena;
    PairList pairs(&arena);
    pairs.push_back({str("heap"), YamlValue::sequence(std::vector<YamlValue>(2))});
    YamlValue with_heap_list = YamlValue::mapping(std::move(pairs));
    EXPECT_FALSE(value_tree_in_arena(with_heap_list, arena));
    with_heap_list.pairs()[0].value = YamlValue::null();  // frees the heap list

    YamlValue heap_box = YamlValue::tagged(Text::borrow("!t"), str("x"));
    EXPECT_FALSE(value_tree_in_arena(heap_box, arena));
    YamlValue arena_box = YamlValue::tagged(arena, Text::borrow("!t"), str("x"));
    EXPECT_TRUE(value_tree_in_arena(arena_box, arena));
    EXPECT_TRUE(heap_box == arena_box);
}

}  // namespace
}  // namespace ostrel
