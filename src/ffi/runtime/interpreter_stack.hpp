// Stack for the interpreter's own recursion below our calls.
//
// CPython hashes, compares and frees nested containers by recursing in C:
// a nested tuple is hashed without any depth check, comparisons stop at the
// interpreter's C recursion limit (10,000 levels in 3.13), and since 3.13 a
// container being freed hands its children to the trashcan only near that
// limit (3.12 did so every 50 levels). Measured per level on x86 and x86-64
// (3.12, 3.13 and the 3.13 debug build): 33 to 65 bytes to free, 64 to 80 to
// hash, 97 to 179 to compare. So dropping a reference to a deep tree can
// take some 650 KB of stack on 32-bit x86, far more than the guard's red
// zone, and a dict insertion with a deep tuple key needs stack in
// proportion to the key's nesting.
//
// The walks between Python objects and value trees therefore keep
// `kInterpreterStackReserve` free at every guarded level (any reference they
// drop, any callback they call, any value a dict insertion replaces runs
// within it), and an insertion with a nested key asks for its own nesting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "common/limits.hpp"
#include "common/stack_guard.hpp"

namespace ostrel::ffi {

// The stack kept free at every guarded level: the interpreter's own
// recursion to its limit (the two figures are in common/limits.hpp).
inline constexpr std::size_t kInterpreterStackReserve = kInterpreterStackPerLevel * kInterpreterRecursionLevels;

// The stack a call needs that may make the interpreter recurse `levels`
// deep (at least the general reserve; saturating on 32-bit).
constexpr std::size_t interpreter_stack_for(std::uint64_t levels) noexcept {
    constexpr std::uint64_t kMax = static_cast<std::size_t>(-1) / kInterpreterStackPerLevel;
    if (levels <= kInterpreterRecursionLevels) return kInterpreterStackReserve;
    if (levels >= kMax) return static_cast<std::size_t>(-1);
    return static_cast<std::size_t>(levels) * kInterpreterStackPerLevel;
}

// The recursion guard of walks that hold Python objects: runs `f` here when
// the interpreter's reserve (and the red zone) remain, else on a new segment.
template <class F>
decltype(auto) with_interpreter_stack(F&& f) {
    return with_stack_reserve(kInterpreterStackReserve, std::forward<F>(f));
}

// Runs `call` (a C API call that does not throw) where the stack holds a
// key nested `nesting` levels deep: the interpreter hashes a tuple, and
// compares it with an equal key, by recursing through every level.
template <class Call>
auto with_key_stack(std::uint32_t nesting, Call&& call) {
    if (nesting == 0) return call();
    return with_stack_reserve(interpreter_stack_for(nesting), std::forward<Call>(call));
}

}  // namespace ostrel::ffi
