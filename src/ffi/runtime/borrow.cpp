/*
 * Takes shared and exclusive borrows on a BorrowFlag, each in two forms: `take` returns nullopt
 * with RuntimeError set, and `take_or_panic` throws a Panic through `panic` instead. A shared take
 * fails only while a writer holds the flag (state_ < 0). An exclusive take fails on any holder,
 * reader or writer.
 */
#include "ffi/runtime/borrow.hpp"

#include "ffi/messages.hpp"
#include "ffi/runtime/entry.hpp"

namespace ostrel::ffi {

namespace {}  // namespace

std::optional<SharedBorrow> SharedBorrow::take(BorrowFlag& flag) {
    if (flag.state_ < 0) {
        PyErr_SetString(PyExc_RuntimeError, messages::kAlreadyMutablyBorrowed);
        return std::nullopt;
    }
    // The private constructor counts the reader in, so two overlapping readers take state_ from 0
    // to 1 to 2.
    return SharedBorrow(flag);
}

SharedBorrow SharedBorrow::take_or_panic(BorrowFlag& flag) {
    if (flag.state_ < 0) panic(messages::kAlreadyMutablyBorrowed);
    return SharedBorrow(flag);
}

std::optional<ExclusiveBorrow> ExclusiveBorrow::take(BorrowFlag& flag) {
    // A state_ of 2 (two readers) refuses a writer just as -1 does.
    if (flag.state_ != 0) {
        PyErr_SetString(PyExc_RuntimeError, messages::kAlreadyBorrowed);
        return std::nullopt;
    }
    return ExclusiveBorrow(flag);
}

ExclusiveBorrow ExclusiveBorrow::take_or_panic(BorrowFlag& flag) {
    if (flag.state_ != 0) panic(messages::kAlreadyBorrowed);
    return ExclusiveBorrow(flag);
}

}  // namespace ostrel::ffi
