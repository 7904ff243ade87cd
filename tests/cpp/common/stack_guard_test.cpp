#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>
#include <stdexcept>

#include "common/stack_guard.hpp"

namespace ostrel {
namespace {

std::uint64_t recurse(std::uint64_t depth) {
    if (depth == 0) return 0;
    return with_stack_guard([&] {
        volatile char pad[64] = {};
        return recurse(depth - 1) + 1 + pad[0];
    });
}

void throw_deep(std::uint64_t depth) {
    if (depth == 0) throw std::runtime_error("bottom");
    with_stack_guard([&] { throw_deep(depth - 1); });
}

// Recursion with no guard at all, as in code we call into (the interpreter
// hashing a nested tuple): goes down until `bytes` of stack are used below
// the first call, whatever the frame size of the build; returns the levels.
std::uint64_t use_stack_unguarded(std::uintptr_t bottom) {
    volatile char pad[512] = {};
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (here <= bottom) return pad[0];
    return use_stack_unguarded(bottom) + 1 + pad[here % 512];
}

std::uint64_t use_stack(std::size_t bytes) {
    return use_stack_unguarded(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) - bytes);
}

template <class F>
void run_on_small_thread(F f) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto trampoline = [](void* p) -> void* {
        (*static_cast<F*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, trampoline, &f), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(StackGuard, MillionLevelsOnSmallThread) {
    std::uint64_t result = 0;
    run_on_small_thread([&] { result = recurse(1'000'000); });
    EXPECT_EQ(result, 1'000'000u);
}

TEST(StackGuard, ExceptionsCrossSegments) {
    bool caught = false;
    run_on_small_thread([&] {
        try {
            throw_deep(200'000);
        } catch (const std::runtime_error& e) {
            caught = std::string(e.what()) == "bottom";
        }
    });
    EXPECT_TRUE(caught);
}

TEST(StackGuard, ReserveRunsWhereThatMuchStackRemains) {
    // 40 MiB, more than a default segment: the segment is sized for it.
    constexpr std::size_t kReserve = 40u << 20;
    std::uint64_t result = 0;
    std::size_t remaining = 0;
    run_on_small_thread([&] {
        result = with_stack_reserve(kReserve, [&] {
            remaining = remaining_stack();
            return use_stack(kReserve - (1u << 20));
        });
    });
    EXPECT_GT(result, 0u);
    EXPECT_GE(remaining, kReserve);
}

TEST(StackGuard, ManyShortHopsAndThreads) {
    // Segments come back for reuse; each hop must find a clean one.
    std::uint64_t total = 0;
    for (int round = 0; round < 50; ++round) {
        run_on_small_thread([&] {
            for (int i = 0; i < 20; ++i)
                total += with_stack_reserve(1u << 20, [] { return use_stack(900u << 10) > 0; });
            total += recurse(5'000);
        });
    }
    EXPECT_EQ(total, 50u * (20u + 5'000u));
}

}  // namespace
}  // namespace ostrel
