// Integers beyond 64 bits travel as decimal text. These helpers turn the
// text a resolver accepted as a big integer into decimal, and give the one
// canonical spelling used when integers must compare by value.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/text.hpp"

namespace ostrel {

// Converts a big-integer literal written with a base ("0x", "0o", "0b", or a
// leading "0" for YAML 1.1 octal) to owned decimal text, "-" kept, "+" and
// "_" dropped. Returns none when the text is already decimal (the caller keeps
// it as written, sign and "_" included), empty, a bare sign, or a leading-"0"
// text with a non-digit. A digit not below the base counts as 0.
std::optional<Text> normalize_bigint_text(std::string_view text);

// The canonical decimal of any big-integer text found in a value tree (as
// written or normalised): "-" for negatives only, no "+", no "_", no leading
// zeros, "0" never negative. Based literals are converted first. Two texts
// name the same integer exactly when their canonical forms are equal.
std::string canonical_bigint_decimal(std::string_view text);

// Whether the integer `value` is a multiple of the integer `divisor`, both
// big-integer texts as a value tree holds them (decimal as written, or
// based). Exact at any size; a zero divisor divides only zero.
bool bigint_text_divisible(std::string_view value, std::string_view divisor);

// The exact decimal value of a finite integral double ("1e20" gives
// "100000000000000000000"); none for NaN, infinities and non-integral values.
std::optional<std::string> integral_float_decimal(double value);

}  // namespace ostrel
