// Code running on a stack segment of the recursion guard must see the same
// stack the compiler assumes everywhere: 16-byte aligned (SSE spills use
// aligned moves; on 32-bit x86 a misaligned segment crashed the decoder).
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdint>

#include "common/stack_guard.hpp"

namespace ostrel {
namespace {

[[gnu::noinline]] bool local_is_aligned() {
    alignas(16) volatile unsigned char buffer[16] = {};
    buffer[0] = 1;
    return reinterpret_cast<std::uintptr_t>(&buffer[0]) % 16 == 0;
}

struct Probe {
    int depth = 0;
    bool aligned = true;
};

void probe_segments(void* p) {
    auto* probe = static_cast<Probe*>(p);
    probe->aligned = probe->aligned && local_is_aligned();
    if (--probe->depth > 0) detail::run_on_new_segment(&probe_segments, probe);
}

TEST(StackSegment, EntryIsAligned) {
    Probe probe{3, true};
    detail::run_on_new_segment(&probe_segments, &probe);
    EXPECT_TRUE(probe.aligned);
}

// The guard's own switch, reached by running low on a small thread.
int descend(int depth, bool& aligned) {
    if (depth == 0) return 0;
    return with_stack_guard([&] {
        volatile char pad[256] = {};
        aligned = aligned && local_is_aligned();
        return descend(depth - 1, aligned) + 1 + pad[0];
    });
}

TEST(StackSegment, DeepRecursionOnASmallThread) {
    struct Run {
        bool aligned = true;
        int result = 0;
    } run;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* p) -> void* {
                      auto* r = static_cast<Run*>(p);
                      r->result = descend(20000, r->aligned);
                      return nullptr;
                  },
                  &run),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(run.result, 20000);
    EXPECT_TRUE(run.aligned);
}

}  // namespace
}  // namespace ostrel
