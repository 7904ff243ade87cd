// The plain value tree: what the plain decoder builds from events, what the
// Python encoder builds from objects, and what the emitters write.
//
// Invariants:
//  - Mappings keep every pair in document order, duplicates included.
//  - String/BigInt text may borrow the input; a tree must not outlive it.
//  - Tagged holds only non-core tags, already expanded, with owned tag text.
//  - The tree is acyclic; aliases become independent copies.
//  - Nothing walks a tree by recursion: ~YamlValue moves children onto a
//    work list before anything is freed, and deep copy, equality, node counts
//    and the debug rendering keep their own heap work lists, so a 10^6-deep
//    tree is handled on a 256 KiB thread stack.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/text.hpp"
#include "resolver/timestamp.hpp"
#include "scanner/events.hpp"

namespace ostrel {

// YamlDate, YamlDateTime and YamlTimestamp live with their parser.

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
struct SequenceValue {
    std::vector<YamlValue> items;
};
struct MappingValue {
    std::vector<MappingPair> pairs;
};
struct TaggedValue {
    Text tag;
    std::unique_ptr<YamlValue> value;  // never null in a well-formed tree
};

struct YamlValue {
    // Alternative index == ValueKind.
    using Storage = std::variant<NullValue, bool, std::int64_t, BigIntValue, double, StringValue,
                                 YamlTimestamp, SequenceValue, MappingValue, TaggedValue>;
    Storage data;

    YamlValue() noexcept = default;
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
    static YamlValue sequence(std::vector<YamlValue> items = {});
    static YamlValue mapping(std::vector<MappingPair> pairs);
    static YamlValue mapping();
    static YamlValue tagged(Text tag, YamlValue inner);

    ValueKind kind() const noexcept { return static_cast<ValueKind>(data.index()); }
    bool is(ValueKind k) const noexcept { return kind() == k; }

    bool as_bool() const { return std::get<1>(data); }
    std::int64_t as_int() const { return std::get<2>(data); }
    const Text& as_big_int() const { return std::get<3>(data).text; }
    double as_float() const { return std::get<4>(data); }
    const Text& as_string() const { return std::get<5>(data).text; }
    const YamlTimestamp& as_timestamp() const { return std::get<6>(data); }
    std::vector<YamlValue>& items() { return std::get<7>(data).items; }
    const std::vector<YamlValue>& items() const { return std::get<7>(data).items; }
    std::vector<MappingPair>& pairs() { return std::get<8>(data).pairs; }
    const std::vector<MappingPair>& pairs() const { return std::get<8>(data).pairs; }
    TaggedValue& tagged() { return std::get<9>(data); }
    const TaggedValue& tagged() const { return std::get<9>(data); }

    // Structural equality, iterative (floats compare as doubles: NaN != NaN).
    friend bool operator==(const YamlValue& a, const YamlValue& b);

private:
    explicit YamlValue(Storage s) noexcept;
};

struct MappingPair {
    YamlValue key;
    YamlValue value;
};

// Defined once MappingPair is complete: building a YamlValue instantiates the
// destructor of every alternative, and clang does that eagerly.
inline YamlValue::YamlValue(Storage s) noexcept : data(std::move(s)) {}
inline YamlValue YamlValue::null() { return YamlValue{}; }
inline YamlValue YamlValue::boolean(bool b) { return YamlValue(Storage(std::in_place_index<1>, b)); }
inline YamlValue YamlValue::integer(std::int64_t i) { return YamlValue(Storage(std::in_place_index<2>, i)); }
inline YamlValue YamlValue::big_int(Text t) { return YamlValue(Storage(BigIntValue{std::move(t)})); }
inline YamlValue YamlValue::floating(double d) { return YamlValue(Storage(std::in_place_index<4>, d)); }
inline YamlValue YamlValue::string(Text t) { return YamlValue(Storage(StringValue{std::move(t)})); }
inline YamlValue YamlValue::timestamp(YamlTimestamp ts) { return YamlValue(Storage(std::move(ts))); }
inline YamlValue YamlValue::sequence(std::vector<YamlValue> items) {
    return YamlValue(Storage(SequenceValue{std::move(items)}));
}

// Frees a tree without recursion (what ~YamlValue does; explicit for owners
// that want to say so).
void drop_value_tree(YamlValue&& value);

// Number of nodes: 1 per node, collections add their children; wraps at 32 bits.
std::uint32_t count_value_nodes(const YamlValue& value);

// The debugging rendering used in duplicate-key messages:
// Null, Bool(true), Int(-5), String("a"), Sequence([Int(1), Int(2)]), ...
std::string debug_render(const YamlValue& value);

// The float form of that rendering: shortest round-trip digits, ".0" when
// integral, exponent form ("1e16", "1.5e-7") at or beyond 1e16 and below
// 1e-4, "NaN", "inf", "-inf".
void append_debug_float(std::string& out, double value);

enum class LoadErrorKind : std::uint8_t {
    Syntax = 0,
    DuplicateKey = 1,
    ComplexKey = 2,
};

struct LoadError {
    std::string message;  // without position
    Span span;
    LoadErrorKind kind = LoadErrorKind::Syntax;
};

}  // namespace ostrel
