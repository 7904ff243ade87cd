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

// The process-wide table: 2048 buckets of two ways, for keys of at most 64
// bytes (longer ones are rarely repeated and would only be compared).
constexpr std::size_t kSharedBuckets = 2048;
constexpr std::size_t kSharedMaxBytes = 64;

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

// One way of the process-wide table. `check` holds the upper half of the
// key's hash (the lower bits chose the bucket); `call` the number of the
// last call that used the entry.
struct SharedEntry {
    PyObject* str;  // strong; an exact ASCII str; nullptr when empty
    std::uint32_t check;
    std::uint32_t call;
};

struct SharedTable {
    SharedEntry entries[kSharedBuckets * 2];
    std::uint32_t call;  // the number of the call using the table
    bool busy;           // a call is using it
    bool exit_hook;      // forget_shared_table is registered to run at exit
};

constinit SharedTable shared_table{};

// The interpreter is gone: its objects with it.
void forget_shared_table() {
    for (SharedEntry& entry : shared_table.entries) entry = SharedEntry{};
    shared_table.busy = false;
    shared_table.exit_hook = false;
}

bool take_shared_table() noexcept {
    if (shared_table.busy) return false;
    // Only the main interpreter's calls use the table: objects must not
    // cross into another interpreter, and the main one lives until exit.
    if (PyInterpreterState_Get() != PyInterpreterState_Main()) return false;
    if (!shared_table.exit_hook) {
        if (Py_AtExit(forget_shared_table) != 0) return false;
        shared_table.exit_hook = true;
    }
    shared_table.busy = true;
    // Zero never names a call: empty entries are free to take.
    if (++shared_table.call == 0) shared_table.call = 1;
    return true;
}

SharedEntry* shared_bucket(std::uint64_t hash) noexcept {
    return &shared_table.entries[(static_cast<std::size_t>(hash) & (kSharedBuckets - 1)) * 2];
}

bool holds(const SharedEntry& entry, std::uint32_t check, std::string_view text) noexcept {
    return entry.str && entry.check == check &&
           PyUnicode_GET_LENGTH(entry.str) == static_cast<Py_ssize_t>(text.size()) &&
           same_bytes(reinterpret_cast<const char*>(PyUnicode_1BYTE_DATA(entry.str)), text.data(), text.size());
}

}  // namespace

KeyCache::~KeyCache() {
    for (Slot& slot : slots_) Py_XDECREF(slot.str);
    if (shared_ == Shared::Mine) shared_table.busy = false;
}

PyRef KeyCache::get(std::string_view text) {
    if (shared_ == Shared::Unknown) {
        seed_ = process_hash_seed();
        shared_ = take_shared_table() ? Shared::Mine : Shared::NotMine;
    }
    const std::uint64_t hash = XXH3_64bits_withSeed(text.data(), text.size(), seed_);
    const auto check = static_cast<std::uint32_t>(hash >> 32);
    SharedEntry* bucket = nullptr;
    if (shared_ == Shared::Mine && text.size() <= kSharedMaxBytes) {
        bucket = shared_bucket(hash);
        for (int way = 0; way < 2; ++way) {
            if (holds(bucket[way], check, text)) {
                bucket[way].call = shared_table.call;
                return PyRef::borrow(bucket[way].str);
            }
        }
    }
    if (PyObject* known = find_own(hash, text)) return PyRef::borrow(known);
    PyRef str = utf8_to_str(text);
    if (!str) return str;
    if (bucket && PyUnicode_IS_ASCII(str.get())) {
        // The way this call has not used, the older one if neither.
        SharedEntry* victim = bucket[0].call <= bucket[1].call ? &bucket[0] : &bucket[1];
        if (victim->call != shared_table.call) {
            Py_XDECREF(victim->str);
            *victim = SharedEntry{PyRef(str).release(), check, shared_table.call};
            return str;
        }
    }
    insert_own(hash, text, str.get());
    return str;
}

PyObject* KeyCache::find_own(std::uint64_t hash, std::string_view text) noexcept {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    std::size_t index = static_cast<std::size_t>(hash) & mask;
    while (true) {
        const Slot& slot = slots_[index];
        if (!slot.str) return nullptr;
        if (slot.hash == hash && slot.size == text.size() && same_bytes(slot.data, text.data(), text.size()))
            return slot.str;
        index = (index + 1) & mask;
    }
}

void KeyCache::insert_own(std::uint64_t hash, std::string_view text, PyObject* str) {
    if (slots_.empty()) slots_.resize(kInitialSlots);
    const std::size_t mask = slots_.size() - 1;
    std::size_t index = static_cast<std::size_t>(hash) & mask;
    while (slots_[index].str) index = (index + 1) & mask;
    Py_INCREF(str);
    slots_[index] = Slot{hash, bytes_.copy(text).data(), static_cast<std::uint32_t>(text.size()), str};
    if (++count_ * 2 > slots_.size()) grow();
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
