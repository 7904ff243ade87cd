// The recursion guard. Every recursive walk over a tree calls
// `with_stack_guard` at each level (or every few levels): while enough stack
// remains the closure simply runs; below the red zone it continues on a
// freshly mapped segment (32 MiB, with a guard page), so recursion depth is
// bounded by memory, not by the calling thread's stack (Python threads may
// have only 32 KiB). What remains is measured from the stack pointer, never
// counted in levels: frame sizes differ between 32-bit and 64-bit x86, and
// between compilers and build types.
//
// `with_stack_reserve` is the same guard for a closure that itself needs a
// known amount of stack below it, such as a call into code that recurses
// without checking (the interpreter hashing a deeply nested tuple): the
// closure runs here when that much remains beyond the red zone, else on a
// segment large enough for it.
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
// Runs fn(arg) on a new guarded segment with at least `min_size` usable
// bytes (never less than kStackSegmentSize); returns when it finishes. fn
// must not throw (callers wrap it). Throws std::bad_alloc when the segment
// cannot be mapped.
void run_on_new_segment(void (*fn)(void*), void* arg, std::size_t min_size = kStackSegmentSize);

// reserve + red zone, saturating: the stack a reserve asks for.
constexpr std::size_t stack_needed(std::size_t reserve) noexcept {
    return reserve > static_cast<std::size_t>(-1) - kStackRedZone ? static_cast<std::size_t>(-1)
                                                                  : reserve + kStackRedZone;
}
}  // namespace detail

// Runs `f` directly when `reserve` bytes of stack remain beyond the red
// zone, else on a new segment that has them.
template <class F>
decltype(auto) with_stack_reserve(std::size_t reserve, F&& f) {
    using R = std::invoke_result_t<F&>;
    const std::size_t needed = detail::stack_needed(reserve);
    if (remaining_stack() >= needed) return std::forward<F>(f)();
    struct Frame {
        std::remove_reference_t<F>* f;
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
        &frame, detail::stack_needed(needed));
    if (frame.error) std::rethrow_exception(frame.error);
    if constexpr (!std::is_void_v<R>) return R(std::move(*frame.result));
}

// Runs `f` directly when more than the red zone remains, else on a new
// segment.
template <class F>
decltype(auto) with_stack_guard(F&& f) {
    return with_stack_reserve(0, std::forward<F>(f));
}

}  // namespace ostrel
