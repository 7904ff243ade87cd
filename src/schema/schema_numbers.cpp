#include "schema/schema_numbers.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "common/utf8.hpp"
#include "resolver/numbers.hpp"
#include "value/float_text.hpp"

namespace ostrel {

namespace {

// 128-bit magnitudes as (high, low) pairs.
struct U128 {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
};

bool less(const U128& a, const U128& b) noexcept { return a.high != b.high ? a.high < b.high : a.low < b.low; }

U128 subtract(const U128& a, const U128& b) noexcept {
    U128 r;
    r.low = a.low - b.low;
    r.high = a.high - b.high - (a.low < b.low ? 1 : 0);
    return r;
}

U128 shift_left(const U128& a, unsigned n) noexcept {
    if (n == 0) return a;
    if (n >= 64) return U128{a.low << (n - 64), 0};
    return U128{(a.high << n) | (a.low >> (64 - n)), a.low << n};
}

unsigned bit_length(const U128& a) noexcept {
    unsigned n = 0;
    for (std::uint64_t h = a.high; h != 0; h >>= 1) ++n;
    if (a.high != 0) return n + 64;
    for (std::uint64_t l = a.low; l != 0; l >>= 1) ++n;
    return n;
}

// a mod b (b not zero), by shift and subtract.
U128 remainder(U128 a, const U128& b) noexcept {
    const unsigned bb = bit_length(b);
    while (!less(a, b)) {
        unsigned shift = bit_length(a) - bb;
        U128 scaled = shift_left(b, shift);
        if (less(a, scaled)) scaled = shift_left(b, --shift);
        a = subtract(a, scaled);
    }
    return a;
}

// magnitude * 10 + digit; false when m >= 2^124, whose tenfold is beyond
// every signed 128-bit magnitude anyway (smaller results are exact, below
// 2^128, and the caller checks the range).
bool multiply_add_10(U128& m, unsigned digit) noexcept {
    if (m.high >> 60) return false;
    const U128 eight = shift_left(m, 3);
    const U128 two = shift_left(m, 1);
    U128 sum{eight.high + two.high, eight.low + two.low};
    if (sum.low < eight.low) ++sum.high;
    sum.low += digit;
    if (sum.low < digit) ++sum.high;
    m = sum;
    return true;
}

std::string without_underscores(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '_') out += c;
    return out;
}

}  // namespace

std::optional<double> number_as_f64(const YamlValue& value) {
    switch (value.kind()) {
        case ValueKind::Int: return static_cast<double>(value.as_int());
        case ValueKind::Float: return value.as_float();
        case ValueKind::BigInt: return parse_decimal_float(without_underscores(value.as_big_int().view()));
        default: return std::nullopt;
    }
}

std::optional<Int128> number_as_i128(const YamlValue& value) {
    if (value.is(ValueKind::Int)) {
        const std::int64_t i = value.as_int();
        Int128 r;
        r.negative = i < 0;
        // The magnitude without overflow, INT64_MIN included.
        r.low = r.negative ? std::uint64_t{0} - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
        return r;
    }
    if (!value.is(ValueKind::BigInt)) return std::nullopt;
    std::string_view text = value.as_big_int().view();
    Int128 r;
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) r.negative = text[at++] == '-';
    U128 magnitude;
    bool digits = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '_') continue;
        if (c < '0' || c > '9') return std::nullopt;
        if (!multiply_add_10(magnitude, static_cast<unsigned>(c - '0'))) return std::nullopt;
        digits = true;
    }
    if (!digits) return std::nullopt;
    // Signed 128 bits: magnitudes up to 2^127 - 1, or 2^127 when negative.
    constexpr std::uint64_t kTopBit = std::uint64_t{1} << 63;
    if (magnitude.high > kTopBit || (magnitude.high == kTopBit && (magnitude.low != 0 || !r.negative)))
        return std::nullopt;
    r.high = magnitude.high;
    r.low = magnitude.low;
    return r;
}

bool is_exact_multiple(const Int128& value, const Int128& divisor) noexcept {
    if (divisor.is_zero()) return false;
    const U128 rest = remainder(U128{value.high, value.low}, U128{divisor.high, divisor.low});
    return rest.high == 0 && rest.low == 0;
}

bool is_multiple_within_tolerance(double value, double divisor) noexcept {
    const double quotient = std::round(value / divisor);  // halves away from zero
    const double error = std::fabs(value - quotient * divisor);
    // 8 · 2^-52 taken first: max(|v|, d) · 8 overflows for |v| near the top
    // of the range and would let every such value pass.
    return error <= std::fmax(std::fabs(value), divisor) * (8.0 * 0x1p-52);
}

std::optional<std::int64_t> schema_count_limit(const YamlValue& value) noexcept {
    if (value.is(ValueKind::Int)) return value.as_int();
    if (!value.is(ValueKind::Float)) return std::nullopt;
    const double f = value.as_float();
    if (!std::isfinite(f) || std::trunc(f) != f) return std::nullopt;
    // 2^63 is the first double beyond the range; -2^63 itself fits.
    if (f >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
    if (f < -0x1p63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(f);
}

std::string format_schema_number(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    std::string out;
    append_fixed_float(out, value);
    return out;
}

std::size_t count_scalar_values(std::string_view utf8) noexcept { return utf8::count_chars(utf8); }

}  // namespace ostrel
