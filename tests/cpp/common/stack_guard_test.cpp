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

}  // namespace
}  // namespace ostrel
