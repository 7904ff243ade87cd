// The arena's bounds checks must hold for any request size: a size that
// makes "cursor + size" wrap around the address space (easy on 32-bit x86,
// where a 150 MB scalar copied near the top of the address space does it)
// must get a block of its own or fail, never be served from the current one.
#include <gtest/gtest.h>

#include <cstdint>
#include <new>

#include "common/arena.hpp"

namespace ostrel {
namespace {

// Either bad_alloc, or `bytes` bytes that really exist from the result on.
void expect_whole_range_or_bad_alloc(Arena& arena, std::size_t bytes, std::size_t align) {
    try {
        auto* p = static_cast<unsigned char*>(arena.allocate(bytes, align));
        ASSERT_LE(reinterpret_cast<std::uintptr_t>(p), UINTPTR_MAX - (bytes - 1)) << "the range wraps";
        p[0] = 1;
        p[bytes - 1] = 1;
    } catch (const std::bad_alloc&) {
    }
}

TEST(ArenaLimits, SizeThatWrapsTheAddressIsNotServedFromTheBlock) {
    Arena arena;
    auto* first = static_cast<char*>(arena.allocate(1, 1));
    ASSERT_NE(first, nullptr);
    const auto next = reinterpret_cast<std::uintptr_t>(first) + 1;
    // next + bytes wraps to 1, which is below the current block's limit.
    const std::size_t bytes = static_cast<std::size_t>(SIZE_MAX - next + 2);
    expect_whole_range_or_bad_alloc(arena, bytes, 1);
    // Alignment padding must not wrap either.
    expect_whole_range_or_bad_alloc(arena, bytes - 8, 16);
}

TEST(ArenaLimits, AllocationsStayInsideTheirBlock) {
    Arena arena;
    for (std::size_t size : {1u, 3u, 4096u, 1u << 20, 5u, (1u << 20) + 1}) {
        for (std::size_t align : {1u, 8u, 16u}) {
            auto* p = static_cast<unsigned char*>(arena.allocate(size, align));
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % align, 0u);
            p[0] = 1;
            p[size - 1] = 1;  // ASan catches a block that is too short
        }
    }
}

}  // namespace
}  // namespace ostrel
