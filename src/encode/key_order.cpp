#include "encode/key_order.hpp"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace ostrel {

namespace {

int key_class(ValueKind kind) {
    switch (kind) {
        case ValueKind::Null: return 0;
        case ValueKind::Bool: return 1;
        case ValueKind::Int:
        case ValueKind::BigInt:
        case ValueKind::Float: return 2;
        case ValueKind::String:
        case ValueKind::Timestamp: return 3;
        default: return 4;
    }
}

// A big integer's text as a double: "_" removed, a leading "+" accepted;
// NaN when the rest is not a number.
double big_int_as_double(std::string_view text) {
    std::string digits;
    digits.reserve(text.size());
    for (char c : text) {
        if (c != '_') digits.push_back(c);
    }
    const char* begin = digits.data();
    const char* end = begin + digits.size();
    if (begin != end && *begin == '+') ++begin;
    double value = 0;
    auto res = std::from_chars(begin, end, value);
    if (begin == end || res.ec != std::errc() || res.ptr != end) return std::numeric_limits<double>::quiet_NaN();
    return value;
}

double number_as_double(const YamlValue& v) {
    switch (v.kind()) {
        case ValueKind::Int: return static_cast<double>(v.as_int());
        case ValueKind::BigInt: return big_int_as_double(v.as_big_int().view());
        default: return v.as_float();
    }
}

// IEEE total order as a signed integer order: -NaN < -inf < ... < -0 < +0 <
// ... < +inf < +NaN.
std::int64_t total_order_key(double d) {
    auto bits = std::bit_cast<std::int64_t>(d);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}

}  // namespace

bool mapping_key_less(const YamlValue& a, const YamlValue& b) {
    int ca = key_class(a.kind());
    int cb = key_class(b.kind());
    if (ca != cb) return ca < cb;
    switch (ca) {
        case 1: return !a.as_bool() && b.as_bool();
        case 2:
            if (a.is(ValueKind::Int) && b.is(ValueKind::Int)) return a.as_int() < b.as_int();
            return total_order_key(number_as_double(a)) < total_order_key(number_as_double(b));
        case 3:
            if (a.is(ValueKind::String) && b.is(ValueKind::String)) return a.as_string().view() < b.as_string().view();
            return false;
        default: return false;
    }
}

std::vector<const MappingPair*> ordered_mapping_entries(std::span<const MappingPair> pairs, bool sort_keys) {
    std::vector<const MappingPair*> order;
    order.reserve(pairs.size());
    for (const auto& pair : pairs) order.push_back(&pair);
    if (sort_keys && order.size() >= 2) {
        stable_merge_sort(order,
                          [](const MappingPair* x, const MappingPair* y) { return mapping_key_less(x->key, y->key); });
    }
    return order;
}

}  // namespace ostrel
