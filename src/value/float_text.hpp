// The one place a double becomes decimal digits. Every text of a float (the
// YAML and JSON writers' form, the debug rendering, the key identities) is
// laid out from these digits, so two texts of one value never disagree about
// which digits it has.
#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

// The shortest decimal digits that read back as exactly `v`, and where the
// decimal point goes: v = d1.d2d3... x 10^exponent. Zero is one digit "0"
// with exponent 0; the sign (of -0.0 too) is kept apart.
struct FloatDigits {
    char digits[17];
    std::uint8_t count = 0;
    std::int16_t exponent = 0;
    bool negative = false;
};

// `v` must be finite.
FloatDigits shortest_float_digits(double v) noexcept;

// The digits written out without an exponent, "-" first when negative:
// "1234.5", "0.00012", "-0", "100000000000000000000". No ".0" is added to an
// integral value; distinct doubles always give distinct texts.
void append_positional_digits(std::string& out, const FloatDigits& d);

// The shortest text without an exponent that reads back as exactly `v`
// (std::to_chars' fixed form): unlike the positional digits above, a large
// integral value is written as the exact integer it is ("1e23" is
// "99999999999999991611392"). At most 309 integer digits, or "0." and 324
// fraction digits for the smallest subnormal. `v` must be finite.
void append_fixed_float(std::string& out, double v);

}  // namespace ostrel
