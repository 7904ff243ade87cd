// Numbers as the schema keywords read them: limits, exact integers for
// `multipleOf`, and the text a number takes in a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "value/value.hpp"

namespace ostrel {

// The value as a 64-bit float: Int converted, BigInt parsed from its decimal
// text ("_" ignored), Float itself; none for every other kind.
std::optional<double> number_as_f64(const YamlValue& value);

// A signed integer of up to 128 bits, held as sign and magnitude: there is no
// 128-bit integer type on every target.
struct Int128 {
    bool negative = false;
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    bool is_zero() const noexcept { return high == 0 && low == 0; }
};

// The exact integer value of an Int, or of a BigInt whose text (without
// "_") is an optional sign and decimal digits fitting a signed 128-bit
// integer; none for anything else, floats included.
std::optional<Int128> number_as_i128(const YamlValue& value);

// Whether `divisor` (not zero) divides `value` exactly.
bool is_exact_multiple(const Int128& value, const Int128& divisor) noexcept;

// Whether `value` is a multiple of `divisor` (> 0) within the rounding error
// of 64-bit floats: |v - q·d| <= max(|v|, d) · 8 · 2^-52, q = v/d rounded.
bool is_multiple_within_tolerance(double value, double divisor) noexcept;

// A count limit (minLength, maxItems, ...): an Int, or a finite Float without
// fraction, saturated to the signed 64-bit range; none for other values.
std::optional<std::int64_t> schema_count_limit(const YamlValue& value) noexcept;

// The shortest decimal that reads back as `value`, without exponent and
// without fraction when integral ("5", "2.5", "1000000000000000000000"),
// "NaN", "inf", "-inf".
std::string format_schema_number(double value);

// The number of Unicode scalar values in UTF-8 text.
std::size_t count_scalar_values(std::string_view utf8) noexcept;

}  // namespace ostrel
