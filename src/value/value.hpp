// The plain value tree: what the plain decoder builds from events, what the
// Python encoder builds from objects, and what the emitters write.
//
// Invariants:
//  - Mappings keep every pair in document order, duplicates included.
//  - String/BigInt text may borrow the input; a tree must not outlive it.
//  - Tagged holds only non-core tags, already expanded.
//  - The tree is acyclic; aliases become independent copies.
//  - Nothing walks a tree by recursion: ~YamlValue moves children onto a
//    work list before anything is freed, and deep copy, equality, node counts
//    and the debug rendering keep their own heap work lists, so a 10^6-deep
//    tree is handled on a 256 KiB thread stack.
//
// Where the memory lives. A list (ValueList) and a tagged value's box
// (ValueBox) draw either from the heap or from an Arena (common/arena.hpp).
// Heap trees free themselves as described above. An arena tree is built by
// the decoder and the encoders for one call: its lists, boxes and rewritten
// text all live in the arena, and it is freed by releasing the arena, so
// destroying any of its values is O(1) and walks nothing. What must stay
// true: everything reachable from an arena list or box lives in that arena
// (or is borrowed text that outlives it). A heap list, a heap box or owned
// Text placed inside an arena tree is never freed, so builders of arena trees
// make every list in the arena and copy owned text into it
// (`value_tree_in_arena` checks a tree). Arena trees must not outlive their
// arena; a deep copy without an arena is a heap tree whose text still
// borrows wherever the original's did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/arena.hpp"
#include "common/text.hpp"
#include "resolver/timestamp.hpp"

namespace ostrel {

// YamlDate, YamlDateTime and YamlTimestamp live with their parser (resolver/).

enum class ValueKind : std::uint8_t {
    Null = 0,
    Bool = 1,
    Int = 2,
    BigInt = 3,
    Float = 4,
    String = 5,
    Timestamp = 6,
    Sequence = 7,
    Mapping = 8,
    Tagged = 9,
};

struct YamlValue;
struct MappingPair;

struct NullValue {
    friend bool operator==(const NullValue&, const NullValue&) = default;
};
struct BigIntValue {
    Text text;  // decimal digits with optional sign; may keep "+" and "_" as written
};
struct StringValue {
    Text text;
};
// A vector of values whose storage comes from the heap or from an arena.
// It has the part of std::vector's interface the trees need. An arena list
// never frees anything itself: not its storage, not its elements (see the
// invariants above). Moving a list takes its storage and its arena along;
// the moved-from list is empty and keeps its arena.
template <class T>
class ValueList {
public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;
    using reference = T&;
    using const_reference = const T&;

    ValueList() noexcept = default;
    explicit ValueList(Arena* arena) noexcept : arena_(arena) {}
    // `count` default-constructed elements.
    explicit ValueList(std::size_t count, Arena* arena = nullptr) : arena_(arena) {
        reserve(count);
        for (std::size_t i = 0; i < count; ++i) std::construct_at(data_ + i);
        size_ = static_cast<std::uint32_t>(count);
    }
    // From a std::vector: heap storage, the elements moved over.
    ValueList(std::vector<T>&& from) { adopt(std::move(from)); }
    ValueList(ValueList&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)),
          arena_(other.arena_) {}
    ValueList& operator=(ValueList&& other) noexcept {
        if (this != &other) {
            free_storage();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
            arena_ = other.arena_;
        }
        return *this;
    }
    // The elements of `from` moved into fresh storage of this list's kind
    // (its arena, or the heap); the old elements are dropped.
    ValueList& operator=(std::vector<T>&& from) {
        free_storage();
        data_ = nullptr;
        size_ = capacity_ = 0;
        adopt(std::move(from));
        return *this;
    }
    ValueList(const ValueList&) = delete;
    ValueList& operator=(const ValueList&) = delete;
    ~ValueList() { free_storage(); }

    Arena* arena() const noexcept { return arena_; }
    // Whether the storage is the arena's (an empty list has none).
    bool in_arena() const noexcept { return arena_ != nullptr; }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t capacity() const noexcept { return capacity_; }
    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + size_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + size_; }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }
    T& front() noexcept { return data_[0]; }
    const T& front() const noexcept { return data_[0]; }
    T& back() noexcept { return data_[size_ - 1]; }
    const T& back() const noexcept { return data_[size_ - 1]; }

    // Room for `wanted` elements. A list that already has storage grows at
    // least geometrically, so callers that reserve "what I have plus what
    // comes next" over and over (merging many sources into one mapping) make
    // a linear number of copies, not a quadratic one; an arena keeps every
    // block it handed out, so exact steps would also cost quadratic memory.
    void reserve(std::size_t wanted) {
        if (wanted <= capacity_) return;
        if (capacity_ != 0) {
            const std::uint64_t doubled = 2 * static_cast<std::uint64_t>(capacity_);
            if (doubled > wanted && doubled <= UINT32_MAX && doubled <= SIZE_MAX / sizeof(T))
                wanted = static_cast<std::size_t>(doubled);
        }
        reallocate(wanted);
    }
    template <class... Args>
    T& emplace_back(Args&&... args) {
        if (size_ == capacity_) grow();
        T* slot = std::construct_at(data_ + size_, std::forward<Args>(args)...);
        ++size_;
        return *slot;
    }
    void push_back(T&& value) { emplace_back(std::move(value)); }
    void push_back(const T& value) { emplace_back(value); }
    // Returns unused capacity to the arena when this list's storage is the
    // arena's most recent allocation (as for a list whose elements were all
    // scalars); otherwise, and for heap lists, nothing changes.
    void shrink_to_fit() noexcept {
        if (arena_ && data_ && size_ < capacity_) {
            arena_->shrink(data_, capacity_ * sizeof(T), size_ * sizeof(T));
            if (size_ == 0) data_ = nullptr;
            capacity_ = size_;
        }
    }
    void pop_back() noexcept {
        --size_;
        std::destroy_at(data_ + size_);
    }
    void clear() noexcept {
        std::destroy(data_, data_ + size_);
        size_ = 0;
    }

private:
    void adopt(std::vector<T>&& from) {
        reserve(from.size());
        for (T& element : from) std::construct_at(data_ + size_++, std::move(element));
        from.clear();
    }
    void grow() { reallocate(capacity_ < 4 ? 4 : static_cast<std::size_t>(capacity_) * 2); }
    void reallocate(std::size_t wanted) {
        if (wanted > UINT32_MAX || wanted > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        T* fresh;
        if (arena_) {
            if (data_ && arena_->extend(data_, capacity_ * sizeof(T), wanted * sizeof(T))) {
                capacity_ = static_cast<std::uint32_t>(wanted);
                return;
            }
            fresh = arena_->allocate_array<T>(wanted);
        } else {
            fresh = static_cast<T*>(::operator new(wanted * sizeof(T), std::align_val_t(alignof(T))));
        }
        for (std::uint32_t i = 0; i < size_; ++i) {
            std::construct_at(fresh + i, std::move(data_[i]));
            std::destroy_at(data_ + i);
        }
        if (!arena_ && data_) ::operator delete(data_, std::align_val_t(alignof(T)));
        data_ = fresh;
        capacity_ = static_cast<std::uint32_t>(wanted);
    }
    void free_storage() noexcept {
        if (arena_ || !data_) return;
        std::destroy(data_, data_ + size_);
        ::operator delete(data_, std::align_val_t(alignof(T)));
    }

    T* data_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
    Arena* arena_ = nullptr;  // null: heap storage
};

// The one value under a tag: on the heap (freed with the box) or in an arena.
// Whether it is the heap's is kept in the low bit of the pointer (values are
// aligned far beyond one byte), so a tagged value is no wider than a list and
// every value stays at four pointers.
class ValueBox {
public:
    ValueBox() noexcept = default;
    ValueBox(std::nullptr_t) noexcept {}
    ValueBox(std::unique_ptr<YamlValue> owned) noexcept {
        if (YamlValue* value = owned.release()) bits_ = reinterpret_cast<std::uintptr_t>(value) | kHeapBit;
    }
    // `value` moved into a box in `arena`.
    static ValueBox build_in(Arena& arena, YamlValue&& value);
    ValueBox(ValueBox&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
    ValueBox& operator=(ValueBox&& other) noexcept {
        if (this != &other) {
            reset();
            bits_ = std::exchange(other.bits_, 0);
        }
        return *this;
    }
    ~ValueBox() { reset(); }

    YamlValue* get() const noexcept { return reinterpret_cast<YamlValue*>(bits_ & ~kHeapBit); }
    YamlValue& operator*() const noexcept { return *get(); }
    YamlValue* operator->() const noexcept { return get(); }
    explicit operator bool() const noexcept { return bits_ != 0; }
    friend bool operator==(const ValueBox& box, std::nullptr_t) noexcept { return box.bits_ == 0; }
    bool in_arena() const noexcept { return bits_ != 0 && (bits_ & kHeapBit) == 0; }
    // Empties the box, freeing a heap value.
    void reset() noexcept;

private:
    static constexpr std::uintptr_t kHeapBit = 1;

    std::uintptr_t bits_ = 0;  // the value's address, kHeapBit set when the box owns it on the heap
};

struct SequenceValue {
    ValueList<YamlValue> items;
};
struct MappingValue {
    ValueList<MappingPair> pairs;
};
struct TaggedValue {
    Text tag;
    ValueBox value;  // never null in a well-formed tree
};

struct YamlValue {
    // Alternative index == ValueKind.
    using Storage = std::variant<NullValue, bool, std::int64_t, BigIntValue, double, StringValue, YamlTimestamp,
                                 SequenceValue, MappingValue, TaggedValue>;
    Storage data;

    // User-provided, so that a value made in a fresh list slot is not zeroed
    // through its whole size before it is built.
    YamlValue() noexcept {}
    YamlValue(YamlValue&&) noexcept = default;
    YamlValue& operator=(YamlValue&& other) noexcept;
    // Deep copy, iterative: borrowed text stays borrowed, owned text is copied.
    YamlValue(const YamlValue& other);
    YamlValue& operator=(const YamlValue& other);
    ~YamlValue();

    static YamlValue null();
    static YamlValue boolean(bool b);
    static YamlValue integer(std::int64_t i);
    static YamlValue big_int(Text t);
    static YamlValue floating(double d);
    static YamlValue string(Text t);
    static YamlValue timestamp(YamlTimestamp ts);
    static YamlValue sequence(ValueList<YamlValue> items = {});
    static YamlValue mapping(ValueList<MappingPair> pairs);
    static YamlValue mapping();
    static YamlValue tagged(Text tag, YamlValue inner);
    // The same with the inner value boxed in `arena` (the tag text must be
    // borrowed or in the arena too).
    static YamlValue tagged(Arena& arena, Text tag, YamlValue inner);

    // Makes the value of kind K, built from `args`. A Null, which every
    // freshly made list slot holds, is overwritten without the variant's
    // general reset, which would dispatch on the old alternative first.
    template <ValueKind K, class... Args>
    void set(Args&&... args) {
        constexpr std::size_t index = static_cast<std::size_t>(K);
        if (data.index() == 0) {
            std::construct_at(&data, std::in_place_index<index>, std::forward<Args>(args)...);
        } else {
            data.emplace<index>(std::forward<Args>(args)...);
        }
    }

    ValueKind kind() const noexcept { return static_cast<ValueKind>(data.index()); }
    bool is(ValueKind k) const noexcept { return kind() == k; }

    // The alternative of kind K (std::bad_variant_access for another kind).
    template <ValueKind K>
    using Alternative = std::variant_alternative_t<static_cast<std::size_t>(K), Storage>;
    template <ValueKind K>
    Alternative<K>& get() {
        return std::get<static_cast<std::size_t>(K)>(data);
    }
    template <ValueKind K>
    const Alternative<K>& get() const {
        return std::get<static_cast<std::size_t>(K)>(data);
    }

    bool as_bool() const { return get<ValueKind::Bool>(); }
    std::int64_t as_int() const { return get<ValueKind::Int>(); }
    const Text& as_big_int() const { return get<ValueKind::BigInt>().text; }
    double as_float() const { return get<ValueKind::Float>(); }
    const Text& as_string() const { return get<ValueKind::String>().text; }
    const YamlTimestamp& as_timestamp() const { return get<ValueKind::Timestamp>(); }
    ValueList<YamlValue>& items() { return get<ValueKind::Sequence>().items; }
    const ValueList<YamlValue>& items() const { return get<ValueKind::Sequence>().items; }
    ValueList<MappingPair>& pairs() { return get<ValueKind::Mapping>().pairs; }
    const ValueList<MappingPair>& pairs() const { return get<ValueKind::Mapping>().pairs; }
    TaggedValue& tagged() { return get<ValueKind::Tagged>(); }
    const TaggedValue& tagged() const { return get<ValueKind::Tagged>(); }

    // Structural equality, iterative (floats compare as doubles: NaN != NaN).
    friend bool operator==(const YamlValue& a, const YamlValue& b);

private:
    explicit YamlValue(Storage s) noexcept;
};

struct MappingPair {
    YamlValue key;
    YamlValue value;

    // User-provided, as for YamlValue: a fresh slot is not zeroed first.
    MappingPair() noexcept {}
    MappingPair(YamlValue k, YamlValue v) noexcept : key(std::move(k)), value(std::move(v)) {}
};

// The decoder writes and the conversions read millions of these: keep them
// at 32 bytes (a list's storage, size and arena, and the kind) and two values.
static_assert(sizeof(void*) != 8 || sizeof(YamlValue) == 32, "a plain value outgrew 32 bytes");

// Defined once MappingPair is complete: building a YamlValue instantiates the
// destructor of every alternative, and clang does that eagerly.
inline YamlValue::YamlValue(Storage s) noexcept : data(std::move(s)) {}
inline YamlValue YamlValue::null() { return YamlValue{}; }
inline YamlValue YamlValue::boolean(bool b) {
    return YamlValue(Storage(std::in_place_index<static_cast<std::size_t>(ValueKind::Bool)>, b));
}
inline YamlValue YamlValue::integer(std::int64_t i) {
    return YamlValue(Storage(std::in_place_index<static_cast<std::size_t>(ValueKind::Int)>, i));
}
inline YamlValue YamlValue::big_int(Text t) { return YamlValue(Storage(BigIntValue{std::move(t)})); }
inline YamlValue YamlValue::floating(double d) {
    return YamlValue(Storage(std::in_place_index<static_cast<std::size_t>(ValueKind::Float)>, d));
}
inline YamlValue YamlValue::string(Text t) { return YamlValue(Storage(StringValue{std::move(t)})); }
inline YamlValue YamlValue::timestamp(YamlTimestamp ts) { return YamlValue(Storage(std::move(ts))); }
inline YamlValue YamlValue::sequence(ValueList<YamlValue> items) {
    return YamlValue(Storage(SequenceValue{std::move(items)}));
}
inline void ValueBox::reset() noexcept {
    if (bits_ & kHeapBit) delete get();
    bits_ = 0;
}
inline ValueBox ValueBox::build_in(Arena& arena, YamlValue&& value) {
    ValueBox box;
    box.bits_ =
        reinterpret_cast<std::uintptr_t>(std::construct_at(arena.allocate_array<YamlValue>(1), std::move(value)));
    return box;
}

using ItemList = ValueList<YamlValue>;
using PairList = ValueList<MappingPair>;

// Frees a tree without recursion (what ~YamlValue does; explicit for owners
// that want to say so).
void drop_value_tree(YamlValue&& value);

// A deep copy of `value` built in `arena` (or on the heap when null): lists
// and boxes in the arena, owned text copied into it, borrowed text borrowed.
YamlValue copy_value(const YamlValue& value, Arena* arena);

// Whether every list, box and text of the tree lives in `arena` (text may
// also be borrowed from elsewhere): what an arena tree must satisfy.
bool value_tree_in_arena(const YamlValue& value, const Arena& arena);

// Number of nodes: 1 per node, collections add their children; wraps at 32 bits.
std::uint32_t count_value_nodes(const YamlValue& value);

}  // namespace ostrel
