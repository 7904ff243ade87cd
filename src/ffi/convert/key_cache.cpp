#include "ffi/convert/key_cache.hpp"

#include "common/hash.hpp"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace ostrel::ffi {

namespace {

// Room for 16 keys before the first growth: small documents (a load of a
// few lines is common) then clear little, and a table that has to grow for
// a large one is rebuilt a few times at small cost.
constexpr std::size_t kInitialSlots = 32;

// Equal bytes; keys are short, and a call to memcmp would cost more than
// comparing them inline.
bool same_bytes(const char* a, const char* b, std::size_t n) noexcept {
    if (n > 16) return std::memcmp(a, b, n) == 0;
    if (n >= 8) {
        std::uint64_t a1, a2, b1, b2;
        std::memcpy(&a1, a, 8);
        std::memcpy(&b1, b, 8);
        std::memcpy(&a2, a + n - 8, 8);
        std::memcpy(&b2, b + n - 8, 8);
        return ((a1 ^ b1) | (a2 ^ b2)) == 0;
    }
    if (n >= 4) {
        std::uint32_t a1, a2, b1, b2;
        std::memcpy(&a1, a, 4);
        std::memcpy(&b1, b, 4);
        std::memcpy(&a2, a + n - 4, 4);
        std::memcpy(&b2, b + n - 4, 4);
        return ((a1 ^ b1) | (a2 ^ b2)) == 0;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

KeyCache::~KeyCache() {
    for (Slot& slot : slots_) Py_XDECREF(slot.str);
}

PyRef KeyCache::get(std::string_view text) {
    if (slots_.empty()) {
        slots_.resize(kInitialSlots);
        seed_ = process_hash_seed();
    }
    const std::uint64_t hash = XXH3_64bits_withSeed(text.data(), text.size(), seed_);
    const std::size_t mask = slots_.size() - 1;
    std::size_t index = static_cast<std::size_t>(hash) & mask;
    while (true) {
        Slot& slot = slots_[index];
        if (!slot.str) break;
        if (slot.hash == hash && slot.size == text.size() && same_bytes(slot.data, text.data(), text.size()))
            return PyRef::borrow(slot.str);
        index = (index + 1) & mask;
    }
    PyRef str = utf8_to_str(text);
    if (!str) return str;
    Slot& slot = slots_[index];
    slot = Slot{hash, bytes_.copy(text).data(), static_cast<std::uint32_t>(text.size()), PyRef(str).release()};
    if (++count_ * 2 > slots_.size()) grow();
    return str;
}

void KeyCache::grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (!slot.str) continue;
        std::size_t index = static_cast<std::size_t>(slot.hash) & mask;
        while (slots_[index].str) index = (index + 1) & mask;
        slots_[index] = slot;
    }
}

}  // namespace ostrel::ffi
