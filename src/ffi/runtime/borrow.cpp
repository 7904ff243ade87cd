#include "ffi/runtime/borrow.hpp"

#include "ffi/runtime/entry.hpp"

namespace ostrel::ffi {

namespace {
constexpr const char kAlreadyBorrowed[] = "Already borrowed";
constexpr const char kAlreadyMutablyBorrowed[] = "Already mutably borrowed";
}  // namespace

std::optional<SharedBorrow> SharedBorrow::take(BorrowFlag& flag) {
    if (flag.state_ < 0) {
        PyErr_SetString(PyExc_RuntimeError, kAlreadyMutablyBorrowed);
        return std::nullopt;
    }
    return SharedBorrow(flag);
}

SharedBorrow SharedBorrow::take_or_panic(BorrowFlag& flag) {
    if (flag.state_ < 0) panic(kAlreadyMutablyBorrowed);
    return SharedBorrow(flag);
}

std::optional<ExclusiveBorrow> ExclusiveBorrow::take(BorrowFlag& flag) {
    if (flag.state_ != 0) {
        PyErr_SetString(PyExc_RuntimeError, kAlreadyBorrowed);
        return std::nullopt;
    }
    return ExclusiveBorrow(flag);
}

ExclusiveBorrow ExclusiveBorrow::take_or_panic(BorrowFlag& flag) {
    if (flag.state_ != 0) panic(kAlreadyBorrowed);
    return ExclusiveBorrow(flag);
}

}  // namespace ostrel::ffi
