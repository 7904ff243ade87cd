/*
 * Tests the ordering behind sorted mapping output. mapping_key_less compares two keys.
 * ordered_mapping_entries returns pointers to a mapping's pairs, either in source order or stably
 * sorted by that comparison. stable_merge_sort is a stable sort that accepts any comparator.
 * sorted_positions turns the pointers back into indices, so expectations read as permutations of
 * source positions. The last test uses comparators that break strict weak ordering and asks only
 * for a permutation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "encode/key_order.hpp"
#include "value/debug_render.hpp"
#include "values.hpp"

namespace ostrel {
namespace {

using namespace ostrel::test;

// Subtracting pairs().data() gives each entry's index. This relies on the returned pointers
// pointing into that same vector.
std::vector<std::size_t> sorted_positions(const YamlValue& mapping) {
    std::vector<std::size_t> positions;
    for (const MappingPair* p : ordered_mapping_entries(mapping.pairs(), true)) {
        positions.push_back(static_cast<std::size_t>(p - mapping.pairs().data()));
    }
    return positions;
}

TEST(MappingKeyOrder, AcrossKinds) {
    const YamlValue m = Map({{S("b"), I(1)}, {S("a"), I(2)}, {I(1), I(3)}, {N(), I(4)}, {B(true), I(5)}});
    // Kinds rank null, then bool, then numbers, then strings. That gives null (3), true (4), 1
    // (2), then "a" (1) before "b" (0).
    EXPECT_EQ(sorted_positions(m), (std::vector<std::size_t>{3, 4, 2, 1, 0}));
    // Source order without sort_keys.
    auto order = ordered_mapping_entries(m.pairs(), false);
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], &m.pairs()[i]);
}

// Ints and floats compare as one numeric kind, so 2 and 2.0 are neither less. -0.0 precedes 0.0.
// The sign of a NaN decides its place: -NaN sorts before -infinity and NaN after +infinity. Big
// integer text is read with underscores, a sign or an exponent, and text that is not a number
// sorts like NaN.
TEST(MappingKeyOrder, WithinKinds) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        YamlValue a;
        YamlValue b;
        bool less;
    };
    // Strings compare by unsigned bytes, with a prefix first. A date and a string are neither less
    // than the other. Collections rank after strings, and a sequence, a mapping and a tagged key
    // are never less than one another.
    const Case cases[] = {
        {B(false), B(true), true},
        {B(true), B(false), false},
        {F(9.5), I(10), true},
        {I(10), F(9.5), false},
        {I(2), F(2.0), false},
        {F(2.0), I(2), false},
        {I(-9223372036854775807 - 1), I(9223372036854775807), true},
        {F(-0.0), F(0.0), true},
        {F(-nan), F(-inf), true},
        {F(inf), F(nan), true},
        {F(nan), F(inf), false},
        {Big("1_000_000_000_000_000_000_000"), Big("2e21"), true},
        {Big("+99999999999999999999"), I(1), false},
        {Big("not a number"), F(inf), false},  // NaN sorts last
        {S("B"), S("a"), true},
        {S("a"), S("ab"), true},
        {S("ab"), S("a"), false},
        {S("\xC3\xA9"), S("z"), false},  // bytes compare unsigned
        {Date(2001, 1, 1), S("a"), false},
        {S("a"), Date(2001, 1, 1), false},
        {Seq({}), Map({}), false},
        {Map({}), Seq({}), false},
        {Tag("!t", I(1)), Seq({}), false},
        {N(), N(), false},
        {S("z"), Seq({}), true},
        {Seq({}), Tag("!t", I(1)), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mapping_key_less(c.a, c.b), c.less) << debug_render(c.a) << " < " << debug_render(c.b);
    }
}

TEST(MappingKeyOrder, EqualKeysKeepSourceOrder) {
    const YamlValue m = Map({{Seq({I(2)}), I(0)},
                             {S("b"), I(1)},
                             {Seq({I(1)}), I(2)},
                             {I(2), I(3)},
                             {F(2.0), I(4)},
                             {S("b"), I(5)},
                             {N(), I(6)},
                             {N(), I(7)}});
    // Trace: the nulls 6 and 7 come first in source order. Next come the equal numbers 2 and 2.0
    // (3, 4), then the two "b" keys (1, 5). Last come the sequence keys 0 then 2: [2] stays ahead
    // of [1] because collections are not compared by content.
    EXPECT_EQ(sorted_positions(m), (std::vector<std::size_t>{6, 7, 3, 4, 1, 5, 0, 2}));
}

// Compares against std::stable_sort on pairs with only ten distinct keys, so ties are common. The
// second member records each item's first position.
TEST(StableMergeSort, StableUnderAConsistentOrder) {
    std::mt19937 rng(12345);
    for (std::size_t n : {0u, 1u, 2u, 7u, 8u, 9u, 16u, 17u, 100u, 1000u}) {
        std::vector<std::pair<int, std::size_t>> items(n);
        for (std::size_t i = 0; i < n; ++i) items[i] = {static_cast<int>(rng() % 10), i};
        auto expected = items;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        stable_merge_sort(items, [](const auto& a, const auto& b) { return a.first < b.first; });
        EXPECT_EQ(items, expected) << n;
    }
}

TEST(StableMergeSort, AnyComparatorGivesAPermutation) {
    // Random answers, answers that contradict themselves, and the real key
    // comparison over keys that defeat strict weak ordering (timestamps equal
    // to every string, big integers rounding through doubles).
    std::mt19937 rng(7);
    for (std::size_t n : {2u, 9u, 33u, 500u, 4097u}) {
        std::vector<std::size_t> items(n);
        std::iota(items.begin(), items.end(), 0);
        // Each call draws a fresh random answer, so one pair can get contradictory results. The
        // check sorts a copy and requires every index to appear exactly once.
        stable_merge_sort(items, [&](std::size_t, std::size_t) { return rng() % 2 == 0; });
        std::vector<std::size_t> seen = items;
        std::sort(seen.begin(), seen.end());
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(seen[i], i);
        // Always answering "less" claims both a < b and b < a for every pair.
        stable_merge_sort(items, [](std::size_t, std::size_t) { return true; });
        std::sort(items.begin(), items.end());
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(items[i], i);
    }

    // The key kinds are single-letter strings, dates (which tie with every string), big integers
    // just above 2^53, and ints and floats around 2^53, where doubles cannot tell neighbouring
    // integers apart.
    std::vector<MappingPair> pairs;
    for (int i = 0; i < 300; ++i) {
        YamlValue key;
        switch (i % 5) {
            case 0: key = S(std::string(1, static_cast<char>('a' + (i * 7) % 26))); break;
            case 1: key = Date(2000 + i % 7, 1, 1); break;
            case 2: key = Big(std::to_string(9007199254740993LL + i % 3)); break;
            case 3: key = I(9007199254740992LL + i % 4); break;
            default: key = F(9007199254740992.0 + (i % 2) * 2); break;
        }
        pairs.push_back(MappingPair{std::move(key), I(i)});
    }
    // Only a permutation is required: each pair's address must appear once.
    auto order = ordered_mapping_entries(pairs, true);
    ASSERT_EQ(order.size(), pairs.size());
    std::vector<const MappingPair*> seen(order.begin(), order.end());
    std::sort(seen.begin(), seen.end());
    for (std::size_t i = 0; i < pairs.size(); ++i) ASSERT_EQ(seen[i], &pairs[i]);
}

}  // namespace
}  // namespace ostrel
