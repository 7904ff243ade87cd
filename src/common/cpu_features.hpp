// What the processor we run on can do, asked once.
//
// Builds target the baseline of their architecture (SSE2 on 32-bit x86);
// wider vector code is compiled per function and chosen at run time, so a
// binary built here still runs on older processors.
#pragma once

namespace ostrel {

#if defined(__x86_64__) || defined(__i386__)
inline bool cpu_has_avx2() noexcept {
    static const bool supported = __builtin_cpu_supports("avx2");
    return supported;
}
#else
inline bool cpu_has_avx2() noexcept { return false; }
#endif

}  // namespace ostrel
