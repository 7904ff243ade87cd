#include "common/hash.hpp"

#include <sys/random.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace ostrel {
namespace {

std::uint64_t read_random_seed() noexcept {
    std::uint64_t seed = 0;
    auto* out = reinterpret_cast<unsigned char*>(&seed);
    std::size_t filled = 0;
    while (filled < sizeof seed) {
        ssize_t n = getrandom(out + filled, sizeof seed - filled, 0);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    if (filled < sizeof seed) {
        // No kernel entropy (very old kernel or a seccomp filter): mix the
        // clock and an address; weaker, but still not a constant.
        auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        seed ^= now * 0x9E3779B97F4A7C15ull ^ reinterpret_cast<std::uintptr_t>(&seed);
    }
    return seed;
}

}  // namespace

std::uint64_t process_hash_seed() noexcept {
    static const std::uint64_t seed = read_random_seed();
    return seed;
}

std::uint64_t seeded_hash(std::string_view bytes) noexcept {
    static const std::uint64_t seed = process_hash_seed();
    return XXH3_64bits_withSeed(bytes.data(), bytes.size(), seed);
}

}  // namespace ostrel
