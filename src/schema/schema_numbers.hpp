// Numbers as the schema keywords read them: their order and equality by
// exact value, limits, the two verdicts of `multipleOf` (exact for integers,
// within rounding error otherwise), and the text a number takes in a finding.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "value/value.hpp"

namespace ostrel {

// Whether the value is an Int, a BigInt or a Float.
bool is_schema_number(const YamlValue& value) noexcept;

// How two numbers (Int, BigInt or Float) compare by their exact values,
// whatever their kinds and magnitudes: 9007199254740993 is above the float
// 9007199254740992.0, 2^64 + 1 above the float 2^64, an integer equals a
// float only when the float is exactly that integer, and integers compare by
// value however they are written ("+", "_", leading zeros, a base). Every
// integer lies between -inf and inf. Unordered when either is NaN or either
// is no number.
std::partial_ordering compare_schema_numbers(const YamlValue& a, const YamlValue& b);

// The same order, for numbers whose 64-bit floats (number_as_f64) the caller
// holds: rounding to the nearest float never swaps two numbers, so floats that
// differ decide at once, and only a tie compares the exact values.
std::partial_ordering compare_schema_numbers(const YamlValue& a, double a_f64, const YamlValue& b, double b_f64);

// The exact decimal of an Int or a BigInt in one canonical spelling ("-" for
// negatives only, no "+", "_" or leading zeros): two integers are equal
// exactly when their decimals are.
std::string integer_decimal(const YamlValue& integer);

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

// A number as a finding writes it: an Int or a BigInt as its exact decimal
// (so that 9007199254740993 is not shown as the float it rounds to), a Float
// as above.
std::string format_schema_number(const YamlValue& number, double number_f64);

// The number of Unicode scalar values in UTF-8 text.
std::size_t count_scalar_values(std::string_view utf8) noexcept;

}  // namespace ostrel
