// A bump allocator for the memory of one call: value trees, rewritten scalar
// text, copied strings.
//
// Allocation moves a pointer through the current block; nothing is freed
// one by one, and releasing the arena frees every block at once. That makes
// building a tree of many small lists cheap and makes freeing it cost the
// same for a flat tree and a 10^6-deep one: no destructor walks the tree.
// The price is that whatever is built in an arena must not own memory of its
// own (see value.hpp for what that means for value trees).
//
// Blocks grow geometrically from the size hint up to a cap; a request larger
// than a quarter of the next block gets a block of its own, so the current
// block keeps serving small requests, and makes the next block larger. The last allocation can grow in place
// (`extend`), which is what a list that is being appended to wants.
//
// Released blocks are kept on their thread (up to 2 MiB) for the next arena
// there: a load makes and drops an arena of much the same size each call,
// and reused blocks are already mapped, so no page faults on every call.
//
// An arena is neither copyable nor movable: lists built in it keep its
// address. Owners that move hold it through a unique_ptr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#include "common/copy_bytes.hpp"

namespace ostrel {

class Arena {
public:
    // `first_block`: the size of the first block, in bytes (a hint; clamped).
    explicit Arena(std::size_t first_block = 0) noexcept;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena() { release(); }

    // `bytes` bytes aligned to `align` (a power of two, at most 16).
    // Throws std::bad_alloc when memory runs out, like operator new.
    void* allocate(std::size_t bytes, std::size_t align) {
        // Compared without sums that could wrap around the address space (a
        // huge request near the top of a 32-bit address space must fail).
        const auto limit = reinterpret_cast<std::uintptr_t>(limit_);
        std::uintptr_t p = (reinterpret_cast<std::uintptr_t>(cursor_) + (align - 1)) & ~std::uintptr_t(align - 1);
        if (p != 0 && p <= limit && bytes <= limit - p) {
            cursor_ = reinterpret_cast<char*>(p + bytes);
            return reinterpret_cast<void*>(p);
        }
        return allocate_slow(bytes, align);
    }

    template <class T>
    T* allocate_array(std::size_t count) {
        if (count > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(allocate(count * sizeof(T), alignof(T)));
    }

    // Grows the most recent allocation `p` (of `old_bytes`) to `new_bytes`
    // without moving it, when the block has room; false otherwise.
    bool extend(void* p, std::size_t old_bytes, std::size_t new_bytes) noexcept {
        char* start = static_cast<char*>(p);
        if (static_cast<std::size_t>(cursor_ - start) != old_bytes || new_bytes < old_bytes) return false;
        if (static_cast<std::size_t>(limit_ - start) < new_bytes) return false;
        cursor_ = start + new_bytes;
        return true;
    }

    // Gives back the end of the most recent allocation `p` (of `old_bytes`),
    // keeping `new_bytes`; does nothing when `p` is not the most recent.
    void shrink(void* p, std::size_t old_bytes, std::size_t new_bytes) noexcept {
        char* start = static_cast<char*>(p);
        if (new_bytes <= old_bytes && static_cast<std::size_t>(cursor_ - start) == old_bytes)
            cursor_ = start + new_bytes;
    }

    // A copy of `text` that lives as long as the arena (empty text: no copy).
    std::string_view copy(std::string_view text) {
        if (text.empty()) return {};
        char* p = static_cast<char*>(allocate(text.size(), 1));
        copy_bytes(p, text.data(), text.size());
        copied_ += text.size();
        return {p, text.size()};
    }

    // Bytes of text copied in so far (what `copy` was given).
    std::size_t copied() const noexcept { return copied_; }

    // Whether `p` points into memory this arena handed out (for checks in tests).
    bool contains(const void* p) const noexcept;

    // Bytes handed out so far (alignment padding included).
    std::size_t used() const noexcept { return used_before_ + static_cast<std::size_t>(cursor_ - block_start_); }

    // Frees every block; everything allocated from the arena is gone.
    void release() noexcept;

private:
    struct Block {
        Block* previous;
        std::size_t size;  // usable bytes after the header
    };
    static constexpr std::size_t kHeader = (sizeof(Block) + 15) & ~std::size_t(15);

    void* allocate_slow(std::size_t bytes, std::size_t align);
    static Block* new_block(std::size_t size);

    char* cursor_ = nullptr;
    char* limit_ = nullptr;
    char* block_start_ = nullptr;
    Block* blocks_ = nullptr;  // most recent first
    std::size_t next_block_;
    std::size_t used_before_ = 0;
    std::size_t copied_ = 0;
};

}  // namespace ostrel
