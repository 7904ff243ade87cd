/*
 * Gives the number rules of the schema keywords: exact order across Int, BigInt and Float,
 * conversion to double, the multipleOf tests, count limits and the text of a number in a finding.
 * Integers are compared through the canonical decimals of integer_decimal, which compare_decimals
 * orders by sign, then length, then digits. An integer is compared with a float by splitting the
 * float into its floor and its fraction, so no precision is lost. The four-argument
 * compare_schema_numbers lets a caller that already holds doubles skip the exact path unless they
 * tie or are NaN.
 */
#include "schema/schema_numbers.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "common/utf8.hpp"
#include "resolver/bigint.hpp"
#include "resolver/numbers.hpp"
#include "value/float_text.hpp"

namespace ostrel {

namespace {

std::string without_underscores(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '_') out += c;
    return out;
}

bool is_integer(const YamlValue& value) noexcept {
    return value.is(ValueKind::Int) || value.is(ValueKind::BigInt);
}

// Canonical decimals order as their integers: by sign, then by length, then
// digit by digit (reversed for negatives).
std::strong_ordering compare_decimals(std::string_view a, std::string_view b) noexcept {
    const bool a_negative = a.starts_with('-');
    const bool b_negative = b.starts_with('-');
    if (a_negative != b_negative) return a_negative ? std::strong_ordering::less : std::strong_ordering::greater;
    // With two negatives the larger magnitude is the smaller number, so the magnitudes swap sides:
    // "-12" against "-9" becomes "9" against "12", which is less, so -12 < -9.
    if (a_negative) {
        a.remove_prefix(1);
        b.remove_prefix(1);
        std::swap(a, b);
    }
    // Length decides only because canonical text has no leading zeros: a longer magnitude is
    // always larger.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
}

// An Int against a float, exactly: the float's whole part decides, then its
// fraction (the integer 3 is below 3.5).
std::partial_ordering compare_int_float(std::int64_t i, double f) noexcept {
    if (std::isnan(f)) return std::partial_ordering::unordered;
    // Every Int lies in [-2^63, 2^63); the checks also take the infinities.
    if (f >= 0x1p63) return std::partial_ordering::less;
    if (f < -0x1p63) return std::partial_ordering::greater;
    const double whole = std::floor(f);
    const auto w = static_cast<std::int64_t>(whole);
    if (i != w) return i <=> w;
    // With equal whole parts the integer is below any float that has a fraction. For example, -1
    // against -0.5 has floor -1, so the result is less.
    return whole == f ? std::partial_ordering::equivalent : std::partial_ordering::less;
}

// Any integer against a float, exactly, at any magnitude.
std::partial_ordering compare_integer_float(const YamlValue& integer, double f) {
    if (integer.is(ValueKind::Int)) return compare_int_float(integer.as_int(), f);
    if (std::isnan(f)) return std::partial_ordering::unordered;
    // Infinities are settled here, so only a finite floor is turned into a decimal below.
    if (std::isinf(f)) return f > 0 ? std::partial_ordering::less : std::partial_ordering::greater;
    const double whole = std::floor(f);
    const std::strong_ordering order = compare_decimals(integer_decimal(integer), *integral_float_decimal(whole));
    if (order != 0) return order;
    return whole == f ? std::partial_ordering::equivalent : std::partial_ordering::less;
}

}  // namespace

bool is_schema_number(const YamlValue& value) noexcept {
    return is_integer(value) || value.is(ValueKind::Float);
}

std::string integer_decimal(const YamlValue& integer) {
    if (integer.is(ValueKind::BigInt)) return canonical_bigint_decimal(integer.as_big_int().view());
    // 24 bytes hold the longest Int decimal, "-9223372036854775808", which has 20 characters.
    char buf[24];
    auto result = std::to_chars(buf, buf + sizeof buf, integer.as_int());
    return std::string(buf, result.ptr);
}

std::partial_ordering compare_schema_numbers(const YamlValue& a, const YamlValue& b) {
    if (!is_schema_number(a) || !is_schema_number(b)) return std::partial_ordering::unordered;
    if (a.is(ValueKind::Float) && b.is(ValueKind::Float)) return a.as_float() <=> b.as_float();
    // The helper answers integer against float; 0 <=> result flips it to float against integer.
    if (a.is(ValueKind::Float)) return 0 <=> compare_integer_float(b, a.as_float());
    if (b.is(ValueKind::Float)) return compare_integer_float(a, b.as_float());
    if (a.is(ValueKind::Int) && b.is(ValueKind::Int)) return a.as_int() <=> b.as_int();
    // At least one operand is a BigInt here, so both compare through their canonical decimals.
    return compare_decimals(integer_decimal(a), integer_decimal(b));
}

std::partial_ordering compare_schema_numbers(const YamlValue& a, double a_f64, const YamlValue& b, double b_f64) {
    const std::partial_ordering rounded = a_f64 <=> b_f64;
    // Equal doubles and NaN fall through to the exact comparison. For example, 9007199254740993
    // and 9007199254740992.0 round to the same double, and the exact path then finds the integer
    // greater.
    if (rounded == std::partial_ordering::less || rounded == std::partial_ordering::greater) return rounded;
    return compare_schema_numbers(a, b);
}

std::optional<double> number_as_f64(const YamlValue& value) {
    switch (value.kind()) {
        case ValueKind::Int: return static_cast<double>(value.as_int());
        case ValueKind::Float: return value.as_float();
        case ValueKind::BigInt: return parse_decimal_float(without_underscores(value.as_big_int().view()));
        default: return std::nullopt;
    }
}

std::optional<bool> exact_integer_multiple(const YamlValue& value, const YamlValue& divisor) {
    const bool value_integral = value.is(ValueKind::Int) || value.is(ValueKind::BigInt);
    const bool divisor_integral = divisor.is(ValueKind::Int) || divisor.is(ValueKind::BigInt);
    if (!value_integral || !divisor_integral) return std::nullopt;
    if (value.is(ValueKind::Int) && divisor.is(ValueKind::Int)) {
        const std::int64_t d = divisor.as_int();
        // INT64_MIN % -1 overflows; every integer is a multiple of -1 and 1.
        if (d == 0) return value.as_int() == 0;
        if (d == -1 || d == 1) return true;
        return value.as_int() % d == 0;
    }
    auto text_of = [](const YamlValue& number) {
        return number.is(ValueKind::Int) ? std::to_string(number.as_int()) : std::string(number.as_big_int().view());
    };
    // A BigInt on either side sends both to decimal divisibility: an Int is written with
    // to_string, and a BigInt is passed as its stored text.
    return bigint_text_divisible(text_of(value), text_of(divisor));
}

bool is_multiple_within_tolerance(double value, double divisor) noexcept {
    // Zero is a multiple of every divisor. Returning here also avoids a zero bound below.
    if (value == 0) return true;
    const double quotient = std::round(value / divisor);  // halves away from zero
    // q = 0 means |value| is under half the divisor. For example, 0.04 against 0.1 rounds 0.4 to
    // 0, so it is not a multiple.
    if (quotient == 0) return false;
    // NaN and infinite values, and quotients that overflow, make the error
    // NaN or infinite: never a multiple.
    const double error = std::fabs(value - quotient * divisor);
    // Example: 0.3 against 0.1 gives q = 3, an error of about 5.6e-17 and a bound of about
    // 5.3e-16, so 0.3 passes as a multiple.
    return error <= std::fabs(value) * (8.0 * 0x1p-52);
}

std::optional<std::int64_t> schema_count_limit(const YamlValue& value) noexcept {
    if (value.is(ValueKind::Int)) return value.as_int();
    if (!value.is(ValueKind::Float)) return std::nullopt;
    const double f = value.as_float();
    // Fractions such as 2.5, NaN and the infinities give no limit.
    if (!std::isfinite(f) || std::trunc(f) != f) return std::nullopt;
    // 2^63 is the first double beyond the range; -2^63 itself fits.
    if (f >= 0x1p63) return std::numeric_limits<std::int64_t>::max();
    if (f < -0x1p63) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(f);
}

std::string format_schema_number(double value) {
    // Non-finite values are named here before append_fixed_float sees them.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    std::string out;
    append_fixed_float(out, value);
    return out;
}

std::string format_schema_number(const YamlValue& number, double number_f64) {
    // Integers use their exact decimal, not number_f64.
    if (number.is(ValueKind::Int) || number.is(ValueKind::BigInt)) return integer_decimal(number);
    return format_schema_number(number_f64);
}

std::size_t count_scalar_values(std::string_view utf8) noexcept { return utf8::count_chars(utf8); }

}  // namespace ostrel
