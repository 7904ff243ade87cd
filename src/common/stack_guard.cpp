#include "common/stack_guard.hpp"

#include <pthread.h>

#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <cstdint>
#include <cstdlib>

namespace ostrel {
namespace {

namespace ctx = boost::context;

// Lowest usable address of the stack we are on now; 0 = not yet known.
thread_local std::uintptr_t t_stack_low = 0;

std::uintptr_t current_sp() noexcept {
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

std::uintptr_t thread_stack_low() noexcept {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* addr = nullptr;
    std::size_t size = 0;
    std::size_t guard = 0;
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_getguardsize(&attr, &guard);
    pthread_attr_destroy(&attr);
    return reinterpret_cast<std::uintptr_t>(addr) + guard;
}

}  // namespace

std::size_t remaining_stack() noexcept {
    if (t_stack_low == 0) {
        t_stack_low = thread_stack_low();
        // Unknown bounds: report plenty, as there is nothing better to do.
        if (t_stack_low == 0) return static_cast<std::size_t>(-1);
    }
    std::uintptr_t sp = current_sp();
    return sp > t_stack_low ? static_cast<std::size_t>(sp - t_stack_low) : 0;
}

namespace detail {

void run_on_new_segment(void (*fn)(void*), void* arg) {
    ctx::protected_fixedsize_stack allocator(kStackSegmentSize);
    ctx::stack_context sc = allocator.allocate();
    std::uintptr_t saved_low = t_stack_low;
    // sp is the top of the segment; the guard page sits at its bottom.
    std::uintptr_t segment_low = reinterpret_cast<std::uintptr_t>(sc.sp) - sc.size + 4096 * 2;
    ctx::fiber fiber(std::allocator_arg, ctx::preallocated(sc.sp, sc.size, sc), allocator,
                     [fn, arg, segment_low](ctx::fiber&& caller) {
                         t_stack_low = segment_low;
                         fn(arg);
                         return std::move(caller);
                     });
    std::move(fiber).resume();
    t_stack_low = saved_low;
}

}  // namespace detail
}  // namespace ostrel
