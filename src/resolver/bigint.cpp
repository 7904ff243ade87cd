// Base conversion of big-integer literals to decimal, and exact
// divisibility of big integers.
//
// Literals in base 2, 8 and 16 go through GMP: reading digits of a power-of-
// two base is linear, and its decimal output divides and conquers over fast
// multiplication, so a megabyte of hex digits converts in well under a
// second where schoolbook conversion, quadratic, took tens of seconds.
#include "resolver/bigint.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <gmp.h>

#include "resolver/numbers.hpp"

namespace ostrel {
namespace {

unsigned digit_value(char c) noexcept {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A' + 10);
    return 99;
}

// One GMP integer, cleared on every exit.
class BigInteger {
public:
    BigInteger() { mpz_init(value_); }
    BigInteger(const BigInteger&) = delete;
    BigInteger& operator=(const BigInteger&) = delete;
    ~BigInteger() { mpz_clear(value_); }
    mpz_ptr get() noexcept { return value_; }

private:
    mpz_t value_;
};

std::string decimal_text(BigInteger& number) {
    // Room for the digits GMP may count one too many, a sign and the
    // terminator.
    std::string out(mpz_sizeinbase(number.get(), 10) + 2, '\0');
    mpz_get_str(out.data(), 10, number.get());
    out.resize(std::strlen(out.c_str()));
    return out;
}

std::string digits_to_decimal(std::string_view digits, unsigned base) {
    // GMP reads a terminated text; a digit not below the base counts as 0
    // (the resolver admits only valid digits).
    std::string text(digits.size(), '0');
    for (std::size_t i = 0; i < digits.size(); ++i)
        if (digit_value(digits[i]) < base) text[i] = digits[i];
    BigInteger number;
    if (text.empty() || mpz_set_str(number.get(), text.c_str(), static_cast<int>(base)) != 0) return "0";
    return decimal_text(number);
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

bool bigint_text_divisible(std::string_view value, std::string_view divisor) {
    BigInteger n;
    BigInteger d;
    // Canonical decimals are an optional "-" and digits: GMP reads them all.
    if (mpz_set_str(n.get(), canonical_bigint_decimal(value).c_str(), 10) != 0) return false;
    if (mpz_set_str(d.get(), canonical_bigint_decimal(divisor).c_str(), 10) != 0) return false;
    return mpz_divisible_p(n.get(), d.get()) != 0;
}

std::optional<std::string> integral_float_decimal(double value) {
    if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
    char buf[32];
    if (std::fabs(value) < 9.2233720368547758e18) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(value));
        return std::string(buf, r.ptr);
    }
    // |value| >= 2^63: GMP takes an integral double exactly.
    BigInteger number;
    mpz_set_d(number.get(), value);
    return decimal_text(number);
}

}  // namespace ostrel
