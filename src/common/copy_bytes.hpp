// Copying a few bytes without a library call.
//
// Writers and arenas copy mostly short texts (keys, words, numbers); a call
// to memcpy costs more than the copy itself there. Copies of up to sixteen
// bytes are done with two overlapping loads and stores; longer ones call
// memcpy. Nothing outside [from, from + n) is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ostrel {

inline void copy_bytes(char* to, const char* from, std::size_t n) noexcept {
    if (__builtin_constant_p(n)) {
        std::memcpy(to, from, n);  // the compiler expands it
    } else if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

}  // namespace ostrel
