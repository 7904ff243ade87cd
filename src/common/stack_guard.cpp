#include "common/stack_guard.hpp"

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <boost/context/fiber.hpp>
#include <boost/context/protected_fixedsize_stack.hpp>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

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
#include <sanitizer/asan_interface.h>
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

constexpr std::size_t kPage = 4096;

// Segments of the default size are kept for reuse: mapping, protecting and
// unmapping one, and faulting in its first pages, cost several times what a
// short call does. A returned segment's pages are handed back to the system
// (its address range stays reserved), so that a deep walk that once ran on
// it leaves no memory behind; a few are kept, whatever the number of threads
// (32-bit x86 has little address space to spare).
class SegmentPool {
public:
    ctx::stack_context take(std::size_t size) {
        if (size == kStackSegmentSize) {
            std::lock_guard lock(mutex_);
            if (!free_.empty()) {
                ctx::stack_context sc = free_.back();
                free_.pop_back();
                return sc;
            }
        }
        return ctx::protected_fixedsize_stack(size).allocate();
    }

    void give_back(ctx::stack_context sc, std::size_t size) noexcept {
        if (size == kStackSegmentSize) {
            // Everything below the top 64 KiB: the pages near the top are
            // the ones the next short call touches again.
            constexpr std::size_t kKeepResident = 64 * 1024;
            char* base = static_cast<char*>(sc.sp) - sc.size;
            madvise(base, sc.size - kKeepResident, MADV_DONTNEED);
#ifdef OSTREL_ASAN_FIBERS
            // The frames that left the segment by a switch, not a return,
            // leave their poisoned red zones behind.
            __asan_unpoison_memory_region(base, sc.size);
#endif
            std::lock_guard lock(mutex_);
            if (free_.size() < kKeep) {
                free_.push_back(sc);
                return;
            }
        }
        ctx::protected_fixedsize_stack(size).deallocate(sc);
    }

private:
    static constexpr std::size_t kKeep = 4;
    std::mutex mutex_;
    std::vector<ctx::stack_context> free_;
};

SegmentPool& segment_pool() {
    static SegmentPool* pool = new SegmentPool();  // never destroyed: threads may outlive exit handlers
    return *pool;
}

// The allocator a fiber is given: its stack came from the pool, and goes
// back there when the fiber ends.
struct PooledSegment {
    std::size_t size;
    ctx::stack_context allocate() { return segment_pool().take(size); }
    void deallocate(ctx::stack_context& sc) noexcept { segment_pool().give_back(sc, size); }
};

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
    // Two pages below the usable part (the guard page and one of slack),
    // rounded to whole pages; a size past half the address space is refused
    // before the rounding could wrap.
    if (min_size > static_cast<std::size_t>(-1) / 2) throw std::bad_alloc();
    const std::size_t size = std::max(kStackSegmentSize, (min_size + 3 * kPage - 1) / kPage * kPage);
    PooledSegment allocator{size};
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
