// The recursion guard. Every recursive walk over a tree calls
// `with_stack_guard` at each level: while enough stack remains the closure
// simply runs; below the red zone it continues on a freshly mapped 32 MiB
// segment with a guard page, so recursion depth is bounded by memory, not by
// the calling thread's stack (Python threads may have only 256 KiB).
//
// Exceptions thrown inside a segment are carried out as values and rethrown
// on the original stack: unwinding must never cross a context switch.
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace ostrel {

inline constexpr std::size_t kStackRedZone = 100 * 1024;
inline constexpr std::size_t kStackSegmentSize = 32 * 1024 * 1024;

// Bytes left between the current stack pointer and the bottom of the stack
// (or segment) this thread is running on. Bounds are cached per thread.
std::size_t remaining_stack() noexcept;

namespace detail {
// Runs fn(arg) on a new guarded segment; returns when it finishes. fn must not
// throw (callers wrap it).
void run_on_new_segment(void (*fn)(void*), void* arg);
}  // namespace detail

// Runs `f` directly when enough stack remains, else on a new segment.
template <class F>
decltype(auto) with_stack_guard(F&& f) {
    using R = std::invoke_result_t<F&>;
    if (remaining_stack() >= kStackRedZone) return std::forward<F>(f)();
    struct Frame {
        F* f;
        std::exception_ptr error;
        std::conditional_t<std::is_void_v<R>, char, std::optional<std::remove_reference_t<R>>> result;
    } frame{&f, nullptr, {}};
    static_assert(std::is_void_v<R> || !std::is_reference_v<R>,
                  "with_stack_guard closures return values, not references");
    detail::run_on_new_segment(
        [](void* p) {
            auto* fr = static_cast<Frame*>(p);
            try {
                if constexpr (std::is_void_v<R>) {
                    (*fr->f)();
                } else {
                    fr->result.emplace((*fr->f)());
                }
            } catch (...) {
                fr->error = std::current_exception();
            }
        },
        &frame);
    if (frame.error) std::rethrow_exception(frame.error);
    if constexpr (!std::is_void_v<R>) return R(std::move(*frame.result));
}

}  // namespace ostrel
