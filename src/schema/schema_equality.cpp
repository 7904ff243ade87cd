#include "schema/schema_equality.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/hash.hpp"
#include "common/stack_guard.hpp"
#include "resolver/bigint.hpp"
#include "schema/schema_numbers.hpp"

namespace ostrel {

namespace {

std::uint64_t equality_hash(const YamlValue& v, bool& unmatchable);
bool values_equal(const YamlValue& a, const YamlValue& b);

std::uint64_t mix(std::uint64_t h, std::uint64_t v) noexcept {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

// Whether the float is exactly the integer (9007199254740993 is not the
// float 9007199254740992.0 it rounds to).
bool int_equals_float(std::int64_t i, double f) noexcept {
    // The range check also turns NaN away.
    if (!(f >= -0x1p63 && f < 0x1p63) || std::trunc(f) != f) return false;
    return static_cast<std::int64_t>(f) == i;
}

// Seeded, like every hash of input data: a crafted list must not put its
// numbers in one bucket.
std::uint64_t number_hash(double d) noexcept {
    if (d == 0) d = 0;  // -0.0 and 0.0 are equal
    const auto bits = std::bit_cast<std::array<char, sizeof d>>(d);
    return mix(4, seeded_hash(std::string_view(bits.data(), bits.size())));
}

// An integer a float holds exactly can equal that float, so it hashes as
// the float; any other hashes by its own value, so that integers too close
// together for a float to tell apart still fall in buckets of their own.
std::uint64_t int_hash(std::int64_t i) noexcept {
    const double d = static_cast<double>(i);
    if (int_equals_float(i, d)) return number_hash(d);
    const auto bits = std::bit_cast<std::array<char, sizeof i>>(i);
    return mix(11, seeded_hash(std::string_view(bits.data(), bits.size())));
}

// A big integer hashes as the Int or the float of its value when there is
// one (they may equal it), else by its digits.
std::uint64_t big_int_hash(const std::string& decimal) {
    const char* begin = decimal.data();
    const char* end = begin + decimal.size();
    std::int64_t i = 0;
    if (auto [stop, error] = std::from_chars(begin, end, i); error == std::errc() && stop == end) return int_hash(i);
    double d = 0;
    if (auto [stop, error] = std::from_chars(begin, end, d); error == std::errc() && stop == end) {
        if (integral_float_decimal(d) == decimal) return number_hash(d);
    }
    return mix(5, seeded_hash(decimal));
}

std::uint64_t pair_hash(const MappingPair& pair, bool& unmatchable) {
    return mix(equality_hash(pair.key, unmatchable), equality_hash(pair.value, unmatchable));
}

// Up to this many pairs, mappings are matched pair against pair.
constexpr std::size_t kPairwiseUpTo = 8;

// Whether every pair of `x` has an equal pair in `y`.
bool pairs_found_in(const PairList& x, const PairList& y) {
    if (y.size() <= kPairwiseUpTo) {
        for (const MappingPair& p : x) {
            bool found = false;
            for (const MappingPair& q : y) {
                if (values_equal(p.key, q.key) && values_equal(p.value, q.value)) {
                    found = true;
                    break;
                }
            }
            if (!found) return false;
        }
        return true;
    }
    // Larger: only the pairs of `y` with the same hash are candidates.
    bool unmatchable = false;  // a pair holding NaN matches none: no shortcut needed
    std::unordered_multimap<std::uint64_t, const MappingPair*> candidates;
    candidates.reserve(y.size());
    for (const MappingPair& q : y) candidates.emplace(pair_hash(q, unmatchable), &q);
    for (const MappingPair& p : x) {
        auto [first, last] = candidates.equal_range(pair_hash(p, unmatchable));
        bool found = false;
        for (auto it = first; it != last && !found; ++it)
            found = values_equal(p.key, it->second->key) && values_equal(p.value, it->second->value);
        if (!found) return false;
    }
    return true;
}

bool values_equal(const YamlValue& a, const YamlValue& b) {
    return with_stack_guard([&]() -> bool {
        if (is_schema_number(a) && is_schema_number(b)) return std::is_eq(compare_schema_numbers(a, b));
        if (a.kind() != b.kind()) return false;
        switch (a.kind()) {
            case ValueKind::Sequence: {
                const ItemList& x = a.items();
                const ItemList& y = b.items();
                if (x.size() != y.size()) return false;
                for (std::size_t i = 0; i < x.size(); ++i)
                    if (!values_equal(x[i], y[i])) return false;
                return true;
            }
            case ValueKind::Mapping: {
                const PairList& x = a.pairs();
                const PairList& y = b.pairs();
                // Pair counts may differ: {a: 1} and {a: 1, a: 1} are equal.
                return pairs_found_in(x, y) && pairs_found_in(y, x);
            }
            case ValueKind::Tagged:
                return a.tagged().tag == b.tagged().tag && values_equal(*a.tagged().value, *b.tagged().value);
            default: return a == b;
        }
    });
}


// A hash that equal values share (so only values with equal hashes need
// comparing). A mapping hashes the set of its distinct pair hashes, in
// order of value: two equal mappings have the same pairs up to equality,
// in any order, so the same set. Sets `unmatchable` when the value holds a
// NaN: it then equals nothing, whatever its hash.
std::uint64_t equality_hash(const YamlValue& v, bool& unmatchable) {
    return with_stack_guard([&]() -> std::uint64_t {
        switch (v.kind()) {
            case ValueKind::Null: return 1;
            case ValueKind::Bool: return v.as_bool() ? 3 : 2;
            case ValueKind::Int: return int_hash(v.as_int());
            case ValueKind::BigInt: return big_int_hash(integer_decimal(v));
            case ValueKind::Float:
                if (std::isnan(v.as_float())) unmatchable = true;
                return number_hash(v.as_float());
            case ValueKind::String: return mix(6, seeded_hash(v.as_string().view()));
            case ValueKind::Sequence: {
                std::uint64_t h = 7;
                for (const YamlValue& item : v.items()) h = mix(h, equality_hash(item, unmatchable));
                return h;
            }
            case ValueKind::Mapping: {
                std::vector<std::uint64_t> pairs;
                pairs.reserve(v.pairs().size());
                for (const MappingPair& pair : v.pairs()) pairs.push_back(pair_hash(pair, unmatchable));
                std::sort(pairs.begin(), pairs.end());
                pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
                std::uint64_t h = 8;
                for (std::uint64_t pair : pairs) h = mix(h, pair);
                return h;
            }
            case ValueKind::Tagged:
                return mix(mix(9, seeded_hash(v.tagged().tag.view())), equality_hash(*v.tagged().value, unmatchable));
            case ValueKind::Timestamp: return 10;
        }
        return 0;
    });
}

}  // namespace

bool schema_values_equal(const YamlValue& a, const YamlValue& b) { return values_equal(a, b); }

bool has_equal_pair(std::span<const YamlValue> values) {
    // Few values: every pair.
    if (values.size() <= kPairwiseUpTo) {
        for (std::size_t i = 0; i < values.size(); ++i)
            for (std::size_t j = i + 1; j < values.size(); ++j)
                if (values_equal(values[i], values[j])) return true;
        return false;
    }
    // Values sorted by hash: only neighbours of equal hash are compared. A
    // value that equals nothing (it holds a NaN) takes no part.
    std::vector<std::pair<std::uint64_t, std::size_t>> hashed;
    hashed.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        bool unmatchable = false;
        const std::uint64_t hash = equality_hash(values[i], unmatchable);
        if (!unmatchable) hashed.emplace_back(hash, i);
    }
    std::sort(hashed.begin(), hashed.end());
    for (std::size_t start = 0; start < hashed.size();) {
        std::size_t end = start + 1;
        while (end < hashed.size() && hashed[end].first == hashed[start].first) ++end;
        for (std::size_t i = start; i < end; ++i)
            for (std::size_t j = i + 1; j < end; ++j)
                if (values_equal(values[hashed[i].second], values[hashed[j].second])) return true;
        start = end;
    }
    return false;
}

}  // namespace ostrel
