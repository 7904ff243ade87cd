// Base conversion of big-integer literals to decimal.
//
// Digits accumulate into little-endian limbs of nine decimal digits, several
// input digits per pass (7 hex, 9 octal or 27 binary digits fit a 28-bit
// multiplier, so limb * multiplier + carry stays within 64 bits). The cost is
// still quadratic in the length, as for any schoolbook conversion, but with a
// constant about 60 times smaller than digit-by-digit decimal arithmetic.
#include "resolver/bigint.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "resolver/numbers.hpp"

namespace ostrel {
namespace {

constexpr std::uint32_t kLimbBase = 1'000'000'000;

using Limbs = std::vector<std::uint32_t>;  // least significant first

void multiply_add(Limbs& limbs, std::uint32_t multiplier, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& limb : limbs) {
        std::uint64_t v = std::uint64_t{limb} * multiplier + carry;
        limb = static_cast<std::uint32_t>(v % kLimbBase);
        carry = v / kLimbBase;
    }
    while (carry != 0) {
        limbs.push_back(static_cast<std::uint32_t>(carry % kLimbBase));
        carry /= kLimbBase;
    }
}

std::string limbs_to_decimal(const Limbs& limbs) {
    std::size_t top = limbs.size();
    while (top > 1 && limbs[top - 1] == 0) --top;
    std::string out;
    if (top == 0) return "0";
    out.reserve(top * 9);
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, limbs[top - 1]);
    out.append(buf, r.ptr);
    for (std::size_t i = top - 1; i-- > 0;) {
        r = std::to_chars(buf, buf + sizeof buf, limbs[i]);
        out.append(9 - static_cast<std::size_t>(r.ptr - buf), '0');
        out.append(buf, r.ptr);
    }
    return out;
}

unsigned digit_value(char c) noexcept {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A' + 10);
    return 99;
}

std::string digits_to_decimal(std::string_view digits, unsigned base) {
    unsigned per_chunk = base == 16 ? 7 : base == 8 ? 9 : 27;
    Limbs limbs{0};
    limbs.reserve(digits.size() / 2 + 2);
    std::size_t i = 0;
    while (i < digits.size()) {
        std::size_t n = std::min<std::size_t>(per_chunk, digits.size() - i);
        std::uint32_t multiplier = 1;
        std::uint32_t chunk = 0;
        for (std::size_t k = 0; k < n; ++k) {
            unsigned d = digit_value(digits[i + k]);
            if (d >= base) d = 0;  // the resolver admits only valid digits
            multiplier *= base;
            chunk = chunk * base + d;
        }
        multiply_add(limbs, multiplier, chunk);
        i += n;
    }
    return limbs_to_decimal(limbs);
}

}  // namespace

std::optional<Text> normalize_bigint_text(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        text.remove_prefix(1);
        if (text.empty()) return std::nullopt;
    }
    Text cleaned = remove_underscores(text);
    std::string_view t = cleaned.view();
    if (t.size() < 2) return std::nullopt;
    unsigned base = 0;
    std::string_view digits;
    char marker = t[1];
    if (t[0] == '0' && (marker == 'x' || marker == 'X')) {
        base = 16, digits = t.substr(2);
    } else if (t[0] == '0' && (marker == 'o' || marker == 'O')) {
        base = 8, digits = t.substr(2);
    } else if (t[0] == '0' && (marker == 'b' || marker == 'B')) {
        base = 2, digits = t.substr(2);
    } else if (t[0] == '0') {
        for (char c : t)
            if (c < '0' || c > '9') return std::nullopt;
        base = 8, digits = t.substr(1);
    } else {
        return std::nullopt;  // already decimal: kept as written
    }
    std::string decimal = digits_to_decimal(digits, base);
    if (negative) decimal.insert(decimal.begin(), '-');
    return Text::own(decimal);
}

std::string canonical_bigint_decimal(std::string_view text) {
    std::string_view body = text;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
    std::optional<Text> converted;
    if (body.size() >= 2 && body[0] == '0' &&
        (body[1] == 'x' || body[1] == 'X' || body[1] == 'o' || body[1] == 'O' || body[1] == 'b' || body[1] == 'B')) {
        converted = normalize_bigint_text(text);
        if (converted) text = converted->view();
    }
    bool negative = !text.empty() && text[0] == '-';
    std::string out;
    out.reserve(text.size() + 1);
    if (negative) out.push_back('-');
    bool leading = true;
    for (char c : text) {
        if (c < '0' || c > '9') continue;  // sign and "_"
        if (leading && c == '0') continue;
        leading = false;
        out.push_back(c);
    }
    if (leading) return "0";
    return out;
}

std::optional<std::string> integral_float_decimal(double value) {
    if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
    char buf[32];
    if (std::fabs(value) < 9.2233720368547758e18) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(value));
        return std::string(buf, r.ptr);
    }
    // |value| >= 2^63: an integer mantissa of 53 bits times a power of two.
    int exponent = 0;
    double fraction = std::frexp(std::fabs(value), &exponent);
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    Limbs limbs{static_cast<std::uint32_t>(mantissa % kLimbBase)};
    limbs.push_back(static_cast<std::uint32_t>((mantissa / kLimbBase) % kLimbBase));
    limbs.push_back(static_cast<std::uint32_t>(mantissa / kLimbBase / kLimbBase));
    while (exponent > 0) {
        int step = std::min(exponent, 28);
        multiply_add(limbs, std::uint32_t{1} << step, 0);
        exponent -= step;
    }
    std::string out = limbs_to_decimal(limbs);
    if (value < 0) out.insert(out.begin(), '-');
    return out;
}

}  // namespace ostrel
