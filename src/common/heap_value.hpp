// A value that few holders have, kept on the heap: a struct that many
// objects embed stays small, and only those that hold the value pay for
// it. It reads like a plain member: copies are deep, comparison is by
// value, and an empty one reads as a default-made T.
#pragma once

#include <memory>
#include <utility>

namespace ostrel {

template <class T>
class HeapValue {
public:
    HeapValue() noexcept = default;
    HeapValue(T value) : value_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit, as a plain T member
    HeapValue(const HeapValue& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    HeapValue(HeapValue&&) noexcept = default;
    HeapValue& operator=(const HeapValue& other) {
        if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
        return *this;
    }
    HeapValue& operator=(HeapValue&&) noexcept = default;
    ~HeapValue() = default;

    bool has_value() const noexcept { return value_ != nullptr; }
    const T& operator*() const noexcept { return value_ ? *value_ : empty(); }
    const T* operator->() const noexcept { return &**this; }

    // The value to change in place, made first when there is none.
    T& edit() {
        if (!value_) value_ = std::make_unique<T>();
        return *value_;
    }

    friend bool operator==(const HeapValue& a, const HeapValue& b) { return *a == *b; }

private:
    static const T& empty() noexcept {
        static const T none{};
        return none;
    }

    std::unique_ptr<T> value_;
};

}  // namespace ostrel
