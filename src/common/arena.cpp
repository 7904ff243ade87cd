#include "common/arena.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>

namespace ostrel {

namespace {

constexpr std::size_t kSmallestBlock = 4 * 1024;
constexpr std::size_t kLargestBlock = 1024 * 1024;

// Released blocks kept on their thread for the next arenas there. A load
// builds and drops an arena of the same size again and again; reusing its
// blocks spares a round trip through malloc and, for blocks large enough to
// be mapped, a page fault for every page. Bounded in count and bytes.
struct BlockCache {
    static constexpr std::size_t kSlots = 8;
    static constexpr std::size_t kMaxBytes = std::size_t(2) << 20;

    std::array<void*, kSlots> blocks{};
    std::array<std::size_t, kSlots> sizes{};  // usable bytes of each
    std::size_t count = 0;
    std::size_t bytes = 0;

    BlockCache() = default;
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;
    ~BlockCache() {
        for (std::size_t i = 0; i < count; ++i) std::free(blocks[i]);
    }

    // A kept block of at least `size` usable bytes (and not much more), or null.
    void* take(std::size_t size) noexcept {
        for (std::size_t i = 0; i < count; ++i) {
            if (sizes[i] >= size && sizes[i] / 4 <= size) {
                void* block = blocks[i];
                bytes -= sizes[i];
                --count;
                blocks[i] = blocks[count];
                sizes[i] = sizes[count];
                return block;
            }
        }
        return nullptr;
    }

    bool keep(void* block, std::size_t size) noexcept {
        if (count == kSlots || size > kMaxBytes - bytes) return false;
        blocks[count] = block;
        sizes[count] = size;
        ++count;
        bytes += size;
        return true;
    }
};

BlockCache& block_cache() noexcept {
    thread_local BlockCache cache;
    return cache;
}

}  // namespace

Arena::Arena(std::size_t first_block) noexcept
    : next_block_(std::bit_ceil(std::clamp(first_block, kSmallestBlock, kLargestBlock))) {}

Arena::Block* Arena::new_block(std::size_t size) {
    // No object can be larger than PTRDIFF_MAX bytes: refuse before asking.
    if (size > static_cast<std::size_t>(PTRDIFF_MAX) - kHeader) throw std::bad_alloc();
    if (void* kept = block_cache().take(size)) return static_cast<Block*>(kept);  // keeps its own size
    void* memory = std::malloc(kHeader + size);
    if (!memory) throw std::bad_alloc();
    Block* block = static_cast<Block*>(memory);
    block->size = size;
    return block;
}

void* Arena::allocate_slow(std::size_t bytes, std::size_t align) {
    if (bytes == 0) bytes = 1;  // a distinct, non-null address like operator new
    const std::size_t needed = bytes + align - 1;
    if (needed < bytes) throw std::bad_alloc();
    if (needed > next_block_ / 4) {
        // A block of its own, kept behind the current one so that the
        // current block goes on serving small requests.
        Block* block = new_block(needed);
        char* start = reinterpret_cast<char*>(block) + kHeader;
        if (blocks_) {
            block->previous = blocks_->previous;
            blocks_->previous = block;
        } else {
            block->previous = nullptr;
            blocks_ = block;
            block_start_ = cursor_ = limit_ = start + needed;  // nothing left for small requests
        }
        used_before_ += needed;
        // Requests this large are likely to come again (the lists of one
        // document are much alike): grow the blocks so the next ones share.
        if (next_block_ < kLargestBlock) next_block_ *= 2;
        std::uintptr_t p = (reinterpret_cast<std::uintptr_t>(start) + (align - 1)) & ~std::uintptr_t(align - 1);
        return reinterpret_cast<void*>(p);
    }
    Block* block = new_block(next_block_);
    block->previous = blocks_;
    blocks_ = block;
    used_before_ += static_cast<std::size_t>(cursor_ - block_start_);
    block_start_ = cursor_ = reinterpret_cast<char*>(block) + kHeader;
    limit_ = cursor_ + block->size;
    if (next_block_ < kLargestBlock) next_block_ *= 2;
    std::uintptr_t p = (reinterpret_cast<std::uintptr_t>(cursor_) + (align - 1)) & ~std::uintptr_t(align - 1);
    cursor_ = reinterpret_cast<char*>(p + bytes);
    return reinterpret_cast<void*>(p);
}

bool Arena::contains(const void* p) const noexcept {
    auto address = reinterpret_cast<std::uintptr_t>(p);
    for (const Block* block = blocks_; block; block = block->previous) {
        auto start = reinterpret_cast<std::uintptr_t>(block) + kHeader;
        if (address >= start && address < start + block->size) return true;
    }
    return false;
}

void Arena::release() noexcept {
    Block* block = blocks_;
    if (block) {
        BlockCache& cache = block_cache();
        while (block) {
            Block* previous = block->previous;
            if (!cache.keep(block, block->size)) std::free(block);
            block = previous;
        }
    }
    blocks_ = nullptr;
    cursor_ = limit_ = block_start_ = nullptr;
    used_before_ = 0;
    copied_ = 0;
}

}  // namespace ostrel
