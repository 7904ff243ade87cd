// Numbers as the schema keywords read them: limits, the two verdicts of
// `multipleOf` (exact for integers, within rounding error otherwise), and the
// text a number takes in a finding.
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

// Whether `value` is a multiple of `divisor` (> 0), exactly, when both are
// integers (Int or BigInt, of any size); none when either is not.
std::optional<bool> exact_integer_multiple(const YamlValue& value, const YamlValue& divisor);

// Whether `value` is a multiple of `divisor` (> 0) up to the rounding error
// of 64-bit floats. With q = v/d rounded to the nearest integer: 0 is a
// multiple of everything; any other v is one when q is not 0 and
// |v - q·d| <= |v| · 8 · 2^-52. The bound scales with v alone, so a value
// far smaller than the divisor (q = 0) or a divisor far larger than the
// value never passes by a rounding margin of its own size.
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
