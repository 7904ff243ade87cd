// Number and word grammars shared by the YAML 1.2 and YAML 1.1 resolvers.
//
// Integers are parsed with std::from_chars on a digit run the grammar has
// already delimited, and the whole run must be consumed: from_chars accepts
// no blanks and (for unsigned types) no sign, so nothing slips past the
// grammar. Floats are validated against the decimal grammar first and then
// converted by std::from_chars, which rounds correctly and ignores the locale.
#include "resolver/numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace ostrel {
namespace {

// Magnitudes are accepted only when strictly below 2^63, so the cast in apply_sign is exact and
// its negation cannot overflow. The magnitude of -2^63 equals this limit, so it is rejected and
// left to the big-integer check.
constexpr std::uint64_t kInt64Limit = std::uint64_t{1} << 63;

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool is_octal(char c) noexcept { return c >= '0' && c <= '7'; }
bool is_binary(char c) noexcept { return c == '0' || c == '1'; }
bool is_hex(char c) noexcept { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

template <class Pred>
bool all_of(std::string_view s, Pred pred) noexcept {
    for (char c : s)
        if (!pred(c)) return false;
    return true;
}

// Folds only ASCII 'A' to 'Z', by adding the 32 that separates 'A' (65) from 'a' (97); every other
// byte is returned unchanged.
char lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Only `s` is folded, so `lower_word` must already be all lowercase. "INF" and "Inf" both match
// "inf", but a word written in capitals would never match.
bool equals_ignoring_case(std::string_view s, std::string_view lower_word) noexcept {
    if (s.size() != lower_word.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (lower(s[i]) != lower_word[i]) return false;
    return true;
}

// A non-empty run of digits of `base`, value below 2^63; none otherwise.
std::optional<std::uint64_t> parse_magnitude(std::string_view digits, int base) noexcept {
    // A prefix with no digits after it, such as "0x", reaches here as an empty run and fails.
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const char* end = digits.data() + digits.size();
    // For an unsigned target from_chars takes no sign and stops at the first byte that is not a
    // digit of the base. The ptr check rejects trailing text such as "12a" in base 10. The limit
    // check rejects "9223372036854775808", which fits the uint64 but equals 2^63.
    auto [ptr, ec] = std::from_chars(digits.data(), end, value, base);
    if (ec != std::errc{} || ptr != end || value >= kInt64Limit) return std::nullopt;
    return value;
}

// The magnitude is below 2^63, so the cast keeps its value and -v stays in range.
std::int64_t apply_sign(std::uint64_t magnitude, bool negative) noexcept {
    auto v = static_cast<std::int64_t>(magnitude);
    return negative ? -v : v;
}

struct Signed {
    bool negative = false;
    std::string_view rest;
};

// Splits off one leading "+" or "-"; none for an empty text or a bare sign.
std::optional<Signed> split_sign(std::string_view text) noexcept {
    // Only one sign is removed: "+-1" leaves "-1" in rest, and the digit grammars after it refuse
    // that.
    if (text.empty()) return std::nullopt;
    Signed s{false, text};
    if (text[0] == '+' || text[0] == '-') {
        s.negative = text[0] == '-';
        s.rest = text.substr(1);
        if (s.rest.empty()) return std::nullopt;
    }
    return s;
}

// Checks the letter in either case ("0X1F" matches 'x') but not whether any digits follow it.
bool has_prefix(std::string_view s, char lower_letter) noexcept {
    return s.size() >= 2 && s[0] == '0' && lower(s[1]) == lower_letter;
}

// Signed decimal exponent of the leading significant digit of a validated
// mantissa + exponent; only its sign matters (overflow versus underflow).
bool magnitude_overflows(std::string_view mantissa, std::string_view exponent) noexcept {
    std::int64_t exp = 0;
    bool exp_negative = false;
    std::size_t i = 0;
    if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
        exp_negative = exponent[0] == '-';
        i = 1;
    }
    for (; i < exponent.size(); ++i) {
        // Growth stops once the exponent reaches a billion. This keeps the int64 from overflowing
        // on very long exponents, and the value stays far beyond any double exponent.
        if (exp < 1'000'000'000) exp = exp * 10 + (exponent[i] - '0');
    }
    if (exp_negative) exp = -exp;
    std::size_t dot = mantissa.find('.');
    std::string_view int_part = mantissa.substr(0, dot);
    std::size_t first = int_part.find_first_not_of('0');
    // The leading digit's exponent is the written exponent plus the count of integer digits after
    // any leading zeros, minus one. For "123.4" with "400": 400 + 3 - 1 = 402, which is not
    // negative, so the result is an overflow.
    if (first != std::string_view::npos) return exp + static_cast<std::int64_t>(int_part.size() - first) - 1 >= 0;
    std::string_view frac = dot == std::string_view::npos ? std::string_view{} : mantissa.substr(dot + 1);
    std::size_t nz = frac.find_first_not_of('0');
    if (nz == std::string_view::npos) return false;  // zero never overflows
    // With no integer digits, the first nonzero fraction digit sets the exponent. For "0.00012"
    // with "-400": nz = 3, so -400 - 3 - 1 = -404, which is an underflow.
    return exp - static_cast<std::int64_t>(nz) - 1 >= 0;
}

}  // namespace

std::optional<double> parse_decimal_float(std::string_view text) noexcept {
    auto signed_text = split_sign(text);
    if (!signed_text) return std::nullopt;
    std::string_view rest = signed_text->rest;
    double sign = signed_text->negative ? -1.0 : 1.0;
    // The words are checked after the sign is split off, so "-Infinity" gives negative infinity
    // and "-nan" gives a NaN with its sign bit set.
    if (equals_ignoring_case(rest, "inf") || equals_ignoring_case(rest, "infinity"))
        return sign * std::numeric_limits<double>::infinity();
    if (equals_ignoring_case(rest, "nan")) return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);

    // Mantissa: digits, optional "." and digits, at least one digit in all.
    std::size_t i = 0;
    // Digits are counted on both sides of the dot, so ".5" and "5." pass but a lone "." fails.
    std::size_t digits = 0;
    while (i < rest.size() && is_digit(rest[i])) ++i, ++digits;
    if (i < rest.size() && rest[i] == '.') {
        ++i;
        while (i < rest.size() && is_digit(rest[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    std::string_view mantissa = rest.substr(0, i);
    std::string_view exponent;
    // Whatever follows the mantissa must be an exponent that runs to the end of the text. "1.5x"
    // fails at the letter test, and "1e" and "1e+" fail the digit-count test.
    if (i < rest.size()) {
        if (rest[i] != 'e' && rest[i] != 'E') return std::nullopt;
        ++i;
        std::size_t exp_start = i;
        if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) ++i;
        std::size_t exp_digits = i;
        while (i < rest.size() && is_digit(rest[i])) ++i;
        if (i == exp_digits || i != rest.size()) return std::nullopt;
        // The exponent keeps its sign, because magnitude_overflows needs it.
        exponent = rest.substr(exp_start);
    }

    double value = 0.0;
    // The grammar above has already bounded the text, so from_chars must consume all of it. The
    // ptr check turns any shorter parse into a failure.
    auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // On out_of_range the value is derived from the text instead: "1e400" becomes infinity and
        // "1e-400" becomes zero.
        value = magnitude_overflows(mantissa, exponent) ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (ec != std::errc{} || ptr != rest.data() + rest.size()) {
        return std::nullopt;
    }
    // The sign is applied last, so "-0.0" and a negative underflow both give negative zero.
    return sign * value;
}

std::optional<double> parse_special_float(std::string_view text) noexcept {
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::string_view body = text;
    double sign = 1.0;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        sign = body[0] == '-' ? -1.0 : 1.0;
        body.remove_prefix(1);
    }
    if (body == ".inf" || body == ".Inf" || body == ".INF") return sign * inf;
    // The length test only passes when no sign was removed, so "+.nan" and "-.nan" fail while
    // "-.inf" succeeds.
    if (body.size() == text.size() && (body == ".nan" || body == ".NaN" || body == ".NAN"))
        return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
}

std::optional<std::int64_t> parse_yaml12_int(std::string_view text) noexcept {
    auto s = split_sign(text);
    if (!s) return std::nullopt;
    std::string_view rest = s->rest;
    // "0" is handled first because the leading-zero rule below would refuse it; "-0" and "+0" give
    // 0 too.
    if (rest == "0") return 0;
    std::optional<std::uint64_t> magnitude;
    if (has_prefix(rest, 'x')) {
        magnitude = parse_magnitude(rest.substr(2), 16);
    } else if (has_prefix(rest, 'o')) {
        magnitude = parse_magnitude(rest.substr(2), 8);
    } else if (rest[0] == '0') {
        return std::nullopt;  // "0123" is not an integer in YAML 1.2
    } else {
        magnitude = parse_magnitude(rest, 10);
    }
    if (!magnitude) return std::nullopt;
    return apply_sign(*magnitude, s->negative);
}

bool is_yaml12_bigint(std::string_view text) noexcept {
    auto s = split_sign(text);
    if (!s) return false;
    std::string_view rest = s->rest;
    // The same shapes as parse_yaml12_int but with no size limit. Exactly two characters ("0x")
    // means no digits, so the answer is false.
    if (has_prefix(rest, 'x')) return rest.size() > 2 && all_of(rest.substr(2), is_hex);
    if (has_prefix(rest, 'o')) return rest.size() > 2 && all_of(rest.substr(2), is_octal);
    // Keeps the rule that a decimal starts with a nonzero digit, except for "0" itself.
    return all_of(rest, is_digit) && (rest == "0" || rest[0] != '0');
}

std::optional<bool> parse_yaml11_bool(std::string_view t, bool strict) noexcept {
    // Switching on the length first means each case tests only the words of that length. Texts of
    // length 0 or more than 5 are never booleans.
    switch (t.size()) {
        case 1:
            if (strict) return std::nullopt;
            if (t[0] == 'y' || t[0] == 'Y') return true;
            if (t[0] == 'n' || t[0] == 'N') return false;
            return std::nullopt;
        case 2:
            if (t == "on" || t == "On" || t == "ON") return true;
            if (t == "no" || t == "No" || t == "NO") return false;
            return std::nullopt;
        case 3:
            if (t == "yes" || t == "Yes" || t == "YES") return true;
            if (t == "off" || t == "Off" || t == "OFF") return false;
            return std::nullopt;
        case 4:
            if (t == "true" || t == "True" || t == "TRUE") return true;
            return std::nullopt;
        case 5:
            if (t == "false" || t == "False" || t == "FALSE") return false;
            return std::nullopt;
        default: return std::nullopt;
    }
}

namespace {

// Base-60 integer ("190:20:30"): the first part without a leading zero,
// later parts of one or two digits up to 59; overflow fails.
std::optional<std::uint64_t> parse_sexagesimal_magnitude(std::string_view rest) noexcept {
    std::int64_t value = 0;
    bool first = true;
    while (true) {
        std::size_t colon = rest.find(':');
        std::string_view part = rest.substr(0, colon);
        if (part.empty() || !all_of(part, is_digit)) return std::nullopt;
        std::int64_t part_value = 0;
        if (first) {
            // The first part may not start with "0", so "0:30" and "01:30" fail.
            if (part[0] == '0') return std::nullopt;
            auto m = parse_magnitude(part, 10);
            if (!m) return std::nullopt;
            part_value = static_cast<std::int64_t>(*m);
        } else {
            // Each later part has one or two digits: "5" and "05" pass, while "60" and "123" fail.
            if (part.size() > 2) return std::nullopt;
            for (char c : part) part_value = part_value * 10 + (c - '0');
            if (part_value > 59) return std::nullopt;
        }
        // The running total is multiplied by 1 for the first part and by 60 for each later part
        // before the part is added. For "190:20:30": 190, then 190*60+20 = 11420, then 11420*60+30
        // = 685230. An overflow at any step fails.
        if (__builtin_mul_overflow(value, first ? 1 : 60, &value) || __builtin_add_overflow(value, part_value, &value))
            return std::nullopt;
        first = false;
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    // Every part is non-negative and the arithmetic is overflow-checked, so the total is
    // non-negative and the cast keeps its value.
    return static_cast<std::uint64_t>(value);
}

}  // namespace

std::optional<std::int64_t> parse_yaml11_int(std::string_view text) noexcept {
    auto s = split_sign(text);
    if (!s) return std::nullopt;
    // Underscores are removed only after the sign, so "-1_000" gives -1000. A text made only of
    // "_" becomes empty and is refused.
    Text cleaned = remove_underscores(s->rest);
    std::string_view rest = cleaned.view();
    if (rest.empty()) return std::nullopt;
    if (rest == "0") return 0;
    std::optional<std::uint64_t> magnitude;
    if (has_prefix(rest, 'x')) {
        magnitude = parse_magnitude(rest.substr(2), 16);
    } else if (has_prefix(rest, 'b')) {
        magnitude = parse_magnitude(rest.substr(2), 2);
    } else if (rest[0] == '0' && all_of(rest, is_digit)) {
        magnitude = parse_magnitude(rest.substr(1), 8);  // an 8 or 9 fails here
    } else if (rest.find(':') != std::string_view::npos) {
        magnitude = parse_sexagesimal_magnitude(rest);
    } else {
        magnitude = parse_magnitude(rest, 10);
    }
    if (!magnitude) return std::nullopt;
    return apply_sign(*magnitude, s->negative);
}

bool is_yaml11_bigint(std::string_view text) noexcept {
    auto s = split_sign(text);
    if (!s) return false;
    Text cleaned = remove_underscores(s->rest);
    std::string_view rest = cleaned.view();
    if (rest.size() >= 2) {
        if (has_prefix(rest, 'x') && rest.size() > 2 && all_of(rest.substr(2), is_hex)) return true;
        if (has_prefix(rest, 'b') && rest.size() > 2 && all_of(rest.substr(2), is_binary)) return true;
        // Any text of two or more characters starting with "0" is decided here as octal, so "09"
        // is false. Base-60 texts are never big integers.
        if (rest[0] == '0') return all_of(rest.substr(1), is_octal);
    }
    return !rest.empty() && all_of(rest, is_digit);
}

std::optional<double> parse_sexagesimal_float(std::string_view text) noexcept {
    auto s = split_sign(text);
    if (!s) return std::nullopt;
    std::string_view rest = s->rest;
    std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view first = rest.substr(0, colon);
    // A dot is allowed only in the last part. The first part carries no value limit and is not
    // parsed as a minutes field.
    if (first.find('.') != std::string_view::npos) return std::nullopt;
    auto value = parse_decimal_float(first);
    if (!value) return std::nullopt;
    double total = *value;
    rest.remove_prefix(colon + 1);
    while (true) {
        colon = rest.find(':');
        std::string_view part = rest.substr(0, colon);
        bool last = colon == std::string_view::npos;
        if (!last && part.find('.') != std::string_view::npos) return std::nullopt;
        std::string_view whole = part.substr(0, part.find('.'));
        // A leading "+" on a later part is skipped for the 0..59 check. The whole part, including
        // its sign, is then read as the float value.
        if (!whole.empty() && whole[0] == '+') whole.remove_prefix(1);
        if (whole.empty() || !all_of(whole, is_digit)) return std::nullopt;
        auto whole_value = parse_magnitude(whole, 10);
        if (!whole_value || *whole_value > 59) return std::nullopt;
        auto part_value = parse_decimal_float(part);
        if (!part_value) return std::nullopt;
        // Horner form in base 60. For "190:20:30.15": 190*60+20 = 11420, then 11420*60+30.15 =
        // 685230.15.
        total = total * 60.0 + *part_value;
        if (last) break;
        rest.remove_prefix(colon + 1);
    }
    // The sign split off at the start is applied to the whole total.
    return s->negative ? -total : total;
}

Text remove_underscores(std::string_view text) {
    // memchr is not called on an empty view. When no "_" is found, no copy is made and the result
    // refers to the caller's characters.
    const void* first = text.empty() ? nullptr : std::memchr(text.data(), '_', text.size());
    if (!first) return Text::borrow(text);
    std::string copy;
    copy.reserve(text.size());
    for (char c : text)
        if (c != '_') copy.push_back(c);
    return Text::own(copy);
}

}  // namespace ostrel
