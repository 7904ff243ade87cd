#include "schema/schema_numbers.hpp"

#include <cmath>
#include <limits>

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

}  // namespace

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
    return bigint_text_divisible(text_of(value), text_of(divisor));
}

bool is_multiple_within_tolerance(double value, double divisor) noexcept {
    if (value == 0) return true;
    const double quotient = std::round(value / divisor);  // halves away from zero
    if (quotient == 0) return false;
    // NaN and infinite values, and quotients that overflow, make the error
    // NaN or infinite: never a multiple.
    const double error = std::fabs(value - quotient * divisor);
    return error <= std::fabs(value) * (8.0 * 0x1p-52);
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
