#include "common/stack_guard.hpp"

#include <pthread.h>

#include <algorithm>
#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <cstdint>
#include <cstdlib>
#include <new>

// AddressSanitizer must be told about every switch between the thread's
// stack and a segment, or it takes the segment for a stack overflow when an
// exception unwinds there.
#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_ASAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_ASAN_FIBERS 1
#endif
#endif
#ifdef OSTREL_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#endif

// On 32-bit x86 Boost.Context enters a new segment with the stack not 16-byte
// aligned, while the compiler's SSE code (movaps spills) relies on that
// alignment: the first function on the segment realigns it, and is kept out
// of line, since an inlined copy would lose the realignment.
#if defined(__i386__)
#define OSTREL_SEGMENT_ENTRY __attribute__((force_align_arg_pointer, noinline))
#else
#define OSTREL_SEGMENT_ENTRY
#endif

namespace ostrel {
namespace {

namespace ctx = boost::context;

// Lowest usable address of the stack we are on now; 0 = not yet known.
thread_local std::uintptr_t t_stack_low = 0;

std::uintptr_t current_sp() noexcept { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); }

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

void run_on_new_segment(void (*fn)(void*), void* arg, std::size_t min_size) {
    constexpr std::size_t kPage = 4096;
    // Two pages below the usable part (the guard page and one of slack),
    // rounded to whole pages; a size past half the address space is refused
    // before the rounding could wrap.
    if (min_size > static_cast<std::size_t>(-1) / 2) throw std::bad_alloc();
    const std::size_t size = std::max(kStackSegmentSize, (min_size + 3 * kPage - 1) / kPage * kPage);
    ctx::protected_fixedsize_stack allocator(size);
    ctx::stack_context sc = allocator.allocate();
    std::uintptr_t saved_low = t_stack_low;
    // sp is the top of the segment; the guard page sits at its bottom.
    std::uintptr_t segment_low = reinterpret_cast<std::uintptr_t>(sc.sp) - sc.size + kPage * 2;
    ctx::fiber fiber(std::allocator_arg, ctx::preallocated(sc.sp, sc.size, sc), allocator,
                     [fn, arg, segment_low](ctx::fiber&& caller) OSTREL_SEGMENT_ENTRY {
#ifdef OSTREL_ASAN_FIBERS
                         const void* caller_bottom = nullptr;
                         std::size_t caller_size = 0;
                         __sanitizer_finish_switch_fiber(nullptr, &caller_bottom, &caller_size);
#endif
                         t_stack_low = segment_low;
                         fn(arg);
#ifdef OSTREL_ASAN_FIBERS
                         // The segment is finished: no fake stack to keep.
                         __sanitizer_start_switch_fiber(nullptr, caller_bottom, caller_size);
#endif
                         return std::move(caller);
                     });
#ifdef OSTREL_ASAN_FIBERS
    void* fake_stack = nullptr;
    __sanitizer_start_switch_fiber(&fake_stack, static_cast<char*>(sc.sp) - sc.size, sc.size);
#endif
    std::move(fiber).resume();
#ifdef OSTREL_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
#endif
    t_stack_low = saved_low;
}

}  // namespace detail
}  // namespace ostrel
