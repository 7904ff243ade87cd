/*
 * Turns a finite double into its shortest round-trip digits and decimal exponent by parsing
 * std::to_chars' scientific output. It then lays those digits out positionally, or writes
 * std::to_chars' fixed form directly. The digit struct is the shared input of the positional
 * writer here, append_float and the debug rendering.
 */
#include "value/float_text.hpp"

#include <charconv>
#include <cmath>

namespace ostrel {

FloatDigits shortest_float_digits(double v) noexcept {
    FloatDigits d;
    d.negative = std::signbit(v);
    // Scientific form gives the shortest round-trip digits and the decimal
    // exponent without any guessing: "-1.5e-07", "1e+16", "0e+00".
    char sci[32];
    auto res = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific);
    const char* p = sci;
    const char* end = res.ptr;
    if (*p == '-') ++p;
    // The point is skipped so that digits holds only the significant digits: "-1.5e-07" leaves
    // "15".
    while (p < end && *p != 'e') {
        if (*p != '.') d.digits[d.count++] = *p;
        ++p;
    }
    if (p < end) {  // "e+NN" / "e-NNN"
        ++p;
        bool exp_negative = *p == '-';
        ++p;
        int exponent = 0;
        std::from_chars(p, end, exponent);
        d.exponent = static_cast<std::int16_t>(exp_negative ? -exponent : exponent);
    }
    return d;
}

void append_positional_digits(std::string& out, const FloatDigits& d) {
    if (d.negative) out.push_back('-');
    if (d.exponent < 0) {
        out += "0.";
        // Zeros between the point and the digits: exponent -4 with digits "12" gives three zeros,
        // "0.00012".
        out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
        out.append(d.digits, d.count);
        return;
    }
    auto int_digits = static_cast<std::size_t>(d.exponent) + 1;
    if (d.count <= int_digits) {
        out.append(d.digits, d.count);
        // Trailing zeros fill the integer part: digits "1" with exponent 20 gives "1" followed by
        // twenty zeros.
        out.append(int_digits - d.count, '0');
        return;
    }
    out.append(d.digits, int_digits);
    out.push_back('.');
    out.append(d.digits + int_digits, d.count - int_digits);
}

void append_fixed_float(std::string& out, double v) {
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    out.append(buf, res.ptr);
}

}  // namespace ostrel
