// Borrow flags: shared and exclusive access to the native state of an object.
//
// Python code can re-enter a method while another method of the same object
// is running (a callback, a __del__, another thread while the lock is
// released). Objects whose native state is read and replaced keep a
// `BorrowFlag`; readers hold a `SharedBorrow`, writers an `ExclusiveBorrow`,
// and an access that would overlap a writer (or a writer overlapping any
// access) fails instead of seeing half-changed state:
//   - RuntimeError "Already mutably borrowed": shared access during a write;
//   - RuntimeError "Already borrowed": exclusive access while others read.
// The `_or_panic` forms report the same words as an internal failure, for the
// places where a conflict means a broken invariant rather than misuse.
// All of this runs under the interpreter lock, so a plain counter suffices.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace ostrel::ffi {

class BorrowFlag {
public:
    constexpr BorrowFlag() noexcept = default;

    bool is_borrowed() const noexcept { return state_ != 0; }
    bool is_mutably_borrowed() const noexcept { return state_ < 0; }

private:
    friend class SharedBorrow;
    friend class ExclusiveBorrow;
    // > 0: number of shared borrows; -1: one exclusive borrow.
    std::int32_t state_ = 0;
};

class SharedBorrow {
public:
    // Empty with RuntimeError set when the flag is exclusively borrowed.
    static std::optional<SharedBorrow> take(BorrowFlag& flag);
    static SharedBorrow take_or_panic(BorrowFlag& flag);

    SharedBorrow(SharedBorrow&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)) {}
    SharedBorrow& operator=(SharedBorrow&& other) noexcept {
        if (this != &other) {
            release();
            flag_ = std::exchange(other.flag_, nullptr);
        }
        return *this;
    }
    SharedBorrow(const SharedBorrow&) = delete;
    SharedBorrow& operator=(const SharedBorrow&) = delete;
    ~SharedBorrow() { release(); }

private:
    explicit SharedBorrow(BorrowFlag& flag) noexcept : flag_(&flag) { ++flag.state_; }
    void release() noexcept {
        if (flag_) --std::exchange(flag_, nullptr)->state_;
    }
    BorrowFlag* flag_;
};

class ExclusiveBorrow {
public:
    // Empty with RuntimeError set when the flag is borrowed in any way.
    static std::optional<ExclusiveBorrow> take(BorrowFlag& flag);
    static ExclusiveBorrow take_or_panic(BorrowFlag& flag);

    ExclusiveBorrow(ExclusiveBorrow&& other) noexcept : flag_(std::exchange(other.flag_, nullptr)) {}
    ExclusiveBorrow& operator=(ExclusiveBorrow&& other) noexcept {
        if (this != &other) {
            release();
            flag_ = std::exchange(other.flag_, nullptr);
        }
        return *this;
    }
    ExclusiveBorrow(const ExclusiveBorrow&) = delete;
    ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;
    ~ExclusiveBorrow() { release(); }

private:
    explicit ExclusiveBorrow(BorrowFlag& flag) noexcept : flag_(&flag) { flag.state_ = -1; }
    void release() noexcept {
        if (flag_) std::exchange(flag_, nullptr)->state_ = 0;
    }
    BorrowFlag* flag_;
};

}  // namespace ostrel::ffi
