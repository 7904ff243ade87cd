// The growable output buffer of the writers. Unlike std::string it keeps no
// terminating NUL and its small appends inline to a capacity check and a
// store, which matters when a document is written one ":" and "\n" at a time.
//
// Growth doubles the capacity (realloc, so the bytes may not move at all);
// running out of memory throws std::bad_alloc like the standard containers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "common/copy_bytes.hpp"

namespace ostrel {

class ByteBuffer {
public:
    ByteBuffer() noexcept = default;
    explicit ByteBuffer(std::size_t reserve_bytes) { reserve(reserve_bytes); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)),
          borrowed_(std::exchange(other.borrowed_, false)) {}
    ByteBuffer& operator=(ByteBuffer&& other) noexcept {
        if (this != &other) {
            if (!borrowed_) std::free(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
            borrowed_ = std::exchange(other.borrowed_, false);
        }
        return *this;
    }
    ~ByteBuffer() {
        if (!borrowed_) std::free(data_);
    }

    // A buffer that writes into `storage` (`capacity` bytes, not its own)
    // until it outgrows it; then it moves what it holds to storage of its
    // own, as any buffer grows. Lets a caller that can size the result well
    // have it written in place.
    static ByteBuffer over(char* storage, std::size_t capacity) noexcept {
        ByteBuffer buffer;
        buffer.data_ = storage;
        buffer.capacity_ = capacity;
        buffer.borrowed_ = true;
        return buffer;
    }
    // Whether the bytes are still in the storage given to over().
    bool borrowed() const noexcept { return borrowed_; }

    const char* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return size_ == 0; }
    std::string_view view() const noexcept { return {data_ ? data_ : "", size_}; }
    std::string str() const { return std::string(view()); }
    char operator[](std::size_t i) const noexcept { return data_[i]; }
    char back() const noexcept { return data_[size_ - 1]; }

    void reserve(std::size_t capacity) {
        if (capacity > capacity_) reallocate(capacity);
    }
    void clear() noexcept { size_ = 0; }

    void push_back(char c) {
        if (size_ == capacity_) grow(1);
        data_[size_++] = c;
    }
    void append(const char* p, std::size_t n) {
        if (capacity_ - size_ < n) grow(n);
        copy_bytes(data_ + size_, p, n);
        size_ += n;
    }
    void append(std::string_view s) { append(s.data(), s.size()); }
    void append(std::size_t count, char c) {
        if (capacity_ - size_ < count) grow(count);
        std::memset(data_ + size_, c, count);
        size_ += count;
    }
    // Room for `n` more bytes: a pointer to write them at, to be followed by
    // commit() of the count actually written (at most `n`).
    char* prepare(std::size_t n) {
        if (capacity_ - size_ < n) grow(n);
        return data_ + size_;
    }
    void commit(std::size_t n) noexcept { size_ += n; }

    // Drops everything from `size` on (size <= size()).
    void truncate(std::size_t size) noexcept { size_ = size; }
    // Removes `count` bytes at `pos` (pos + count <= size()), moving what
    // follows.
    void erase(std::size_t pos, std::size_t count) noexcept {
        std::memmove(data_ + pos, data_ + pos + count, size_ - pos - count);
        size_ -= count;
    }
    // Inserts `s` at `pos` (pos <= size()), moving what follows.
    void insert(std::size_t pos, std::string_view s) {
        if (capacity_ - size_ < s.size()) grow(s.size());
        std::memmove(data_ + pos + s.size(), data_ + pos, size_ - pos);
        std::memcpy(data_ + pos, s.data(), s.size());
        size_ += s.size();
    }

private:
    void grow(std::size_t extra) {
        std::size_t wanted = size_ + extra;
        std::size_t doubled = capacity_ * 2;
        reallocate(wanted > doubled ? wanted : (doubled < 64 ? 64 : doubled));
    }
    void reallocate(std::size_t capacity) {
        if (borrowed_) {
            void* p = std::malloc(capacity);
            if (!p) throw std::bad_alloc();
            std::memcpy(p, data_, size_);
            data_ = static_cast<char*>(p);
            capacity_ = capacity;
            borrowed_ = false;
            return;
        }
        void* p = std::realloc(data_, capacity);
        if (!p) throw std::bad_alloc();
        data_ = static_cast<char*>(p);
        capacity_ = capacity;
    }

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool borrowed_ = false;
};

// Output buffers are large and short-lived: one per dump. A buffer handed
// back keeps its storage (up to kSpareBufferBytes) for the next dump on the
// same thread, which then writes into pages already mapped. Without it, the
// buffer and the bytes object made from it take fresh memory from the system
// on every call, and the allocator hands it back when both are freed.
// take_spare_byte_buffer gives that storage back out, empty (or an empty
// buffer without storage).
ByteBuffer take_spare_byte_buffer() noexcept;
void recycle_byte_buffer(ByteBuffer&& buffer) noexcept;

}  // namespace ostrel
