// Length-counted text that either borrows bytes it does not own (a slice of
// the input, or a constant) or owns a heap copy.
//
// Scalars are NUL-free only by accident: "\0" escapes put NULs inside values,
// and borrowed slices are never NUL-terminated, so nothing here relies on a
// terminator. A tree holding borrowed Text must not outlive the bytes it
// points into; copying a Text keeps a borrow a borrow and duplicates owned
// bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace ostrel {

class Text {
public:
    Text() noexcept = default;

    static Text borrow(std::string_view s) noexcept {
        Text t;
        t.data_ = s.data();
        t.size_ = static_cast<std::uint32_t>(s.size());
        return t;
    }

    static Text own(std::string_view s) {
        Text t;
        if (!s.empty()) {
            char* p = new char[s.size()];
            std::memcpy(p, s.data(), s.size());
            t.data_ = p;
            t.owned_ = true;
        }
        t.size_ = static_cast<std::uint32_t>(s.size());
        return t;
    }

    Text(const Text& other) : data_(other.data_), size_(other.size_) {
        if (other.owned_) *this = own(other.view());
    }
    Text(Text&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          owned_(std::exchange(other.owned_, false)) {}
    Text& operator=(Text other) noexcept {
        swap(other);
        return *this;
    }
    ~Text() {
        if (owned_) delete[] data_;
    }

    void swap(Text& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(owned_, other.owned_);
    }

    std::string_view view() const noexcept { return {data_ ? data_ : "", size_}; }
    const char* data() const noexcept { return data_ ? data_ : ""; }
    std::uint32_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    bool owned() const noexcept { return owned_; }

    friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }

private:
    const char* data_ = nullptr;
    std::uint32_t size_ = 0;
    bool owned_ = false;
};

}  // namespace ostrel
