/*
 * Writes scalars in the forms the writers use: YAML float spellings, integers, ISO timestamps, and
 * double- or single-quoted string bodies. Each writer is a template over an output with append and
 * push_back, and the macro at the end is applied to std::string and ByteBuffer. Floats take their
 * digits from shortest_float_digits, so they agree with every other float text. Double-quoted
 * escaping copies unescaped runs in bulk and stops only at bytes a lookup table marks.
 */
#include "value/scalar_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <variant>

#include "common/byte_scan.hpp"
#include "common/utf8.hpp"
#include "value/float_text.hpp"

namespace ostrel {

namespace {

template <class Out>
void append_two_digits(Out& out, unsigned v) {
    // Only the last two decimal digits are written; the / 10 % 10 keeps a value of 100 or more
    // from producing a non-digit.
    char d[2] = {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
    out.append(d, 2);
}

// At least `width` digits, zero-padded on the left.
template <class Out>
void append_padded(Out& out, std::uint32_t v, unsigned width) {
    char buf[16];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    auto len = static_cast<unsigned>(res.ptr - buf);
    // Zero padding on the left: microsecond 500 with width 6 gives "000500".
    if (len < width) out.append(width - len, '0');
    out.append(buf, len);
}

}  // namespace

// YAML float spelling is .nan, .inf or -.inf for non-finite values. Decimal exponents -4 through
// 15 are written positionally with at least one fraction digit; other exponents use exponent form
// with a sign and at least two exponent digits.
template <class Out>
void append_float(Out& out, double v) {
    if (std::isnan(v)) {
        out.append(".nan", 4);
        return;
    }
    if (std::isinf(v)) {
        if (v > 0) {
            out.append(".inf", 4);
        } else {
            out.append("-.inf", 5);
        }
        return;
    }
    const FloatDigits d = shortest_float_digits(v);
    const char* digits = d.digits;
    const std::size_t n = d.count;
    const int exponent = d.exponent;
    const bool negative = d.negative;
    char text[kMaxFloatText + 24];
    std::size_t len = 0;
    if (negative) text[len++] = '-';
    if (exponent >= -4 && exponent <= 15) {
        if (exponent < 0) {
            text[len++] = '0';
            text[len++] = '.';
            // Exponent -3 writes two zeros after "0.", so 0.0015 (digits "15") becomes "0.0015".
            for (int i = -1; i > exponent; --i) text[len++] = '0';
            std::memcpy(text + len, digits, n);
            len += n;
        } else {
            auto int_digits = static_cast<std::size_t>(exponent) + 1;
            if (n <= int_digits) {
                std::memcpy(text + len, digits, n);
                len += n;
                // An integral value gets its trailing zeros and then ".0": 100.0 (digits "1",
                // exponent 2) reads "100.0" and stays a float.
                for (std::size_t i = n; i < int_digits; ++i) text[len++] = '0';
                text[len++] = '.';
                text[len++] = '0';
            } else {
                std::memcpy(text + len, digits, int_digits);
                len += int_digits;
                text[len++] = '.';
                std::memcpy(text + len, digits + int_digits, n - int_digits);
                len += n - int_digits;
            }
        }
    } else {
        text[len++] = digits[0];
        text[len++] = '.';
        if (n > 1) {
            std::memcpy(text + len, digits + 1, n - 1);
            len += n - 1;
        } else {
            // A single digit still gets a fraction digit: 1e16 is written "1.0e+16".
            text[len++] = '0';
        }
        text[len++] = 'e';
        text[len++] = exponent < 0 ? '-' : '+';
        unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
        // Exponents under ten are padded to two digits: 1.5e-7 writes "1.5e-07".
        if (magnitude < 10) text[len++] = '0';
        auto r = std::to_chars(text + len, text + sizeof text, magnitude);
        len = static_cast<std::size_t>(r.ptr - text);
    }
    out.append(text, len);
}

std::string format_float(double v) {
    std::string out;
    append_float(out, v);
    return out;
}

// Writes the decimal text of any int64 from the right, two digits at a time, into a local buffer.
// The magnitude is taken in unsigned arithmetic, so the most negative value negates without
// overflow.
template <class Out>
void append_integer(Out& out, std::int64_t v) {
    // Small non-negative values (counters, flags, list indexes) dominate real
    // documents: one or two digits go straight in.
    if (v >= 0 && v < 100) {
        if (v >= 10) out.push_back(static_cast<char>('0' + v / 10));
        out.push_back(static_cast<char>('0' + v % 10));
        return;
    }
    // Two digits per step from the right.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char buf[24];
    char* end = buf + sizeof buf;
    char* p = end;
    std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    while (u >= 100) {
        auto pair = static_cast<unsigned>(u % 100);
        u /= 100;
        p -= 2;
        std::memcpy(p, kPairs + 2 * pair, 2);
    }
    // u is now under 100: one or two leading digits remain.
    if (u >= 10) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * u, 2);
    } else {
        *--p = static_cast<char>('0' + u);
    }
    if (v < 0) *--p = '-';
    out.append(p, static_cast<std::size_t>(end - p));
}

namespace {

template <class Out>
void append_date(Out& out, std::int32_t year, unsigned month, unsigned day) {
    // A negative year gets "-" and a magnitude padded to four digits, so year -5 is "-0005". A
    // year above 9999 writes all of its digits.
    if (year < 0) {
        out.push_back('-');
        append_padded(out, static_cast<std::uint32_t>(-static_cast<std::int64_t>(year)), 4);
    } else {
        append_padded(out, static_cast<std::uint32_t>(year), 4);
    }
    out.push_back('-');
    append_two_digits(out, month);
    out.push_back('-');
    append_two_digits(out, day);
}

}  // namespace

template <class Out>
void append_timestamp(Out& out, const YamlTimestamp& t) {
    if (const auto* d = std::get_if<YamlDate>(&t)) {
        append_date(out, d->year, d->month, d->day);
        return;
    }
    const auto& dt = std::get<YamlDateTime>(t);
    append_date(out, dt.year, dt.month, dt.day);
    out.push_back('T');
    append_two_digits(out, dt.hour);
    out.push_back(':');
    append_two_digits(out, dt.minute);
    out.push_back(':');
    append_two_digits(out, dt.second);
    // The fraction is written only when nonzero, and then always as six digits: 5 microseconds is
    // ".000005".
    if (dt.microsecond != 0) {
        out.push_back('.');
        append_padded(out, dt.microsecond, 6);
    }
    if (dt.offset_minutes) {
        std::int32_t offset = *dt.offset_minutes;
        // The offset is written as a sign, hours padded to two digits, then minutes: -330 minutes
        // becomes "-05:30", and a zero offset is "+00:00".
        out.push_back(offset < 0 ? '-' : '+');
        auto magnitude = static_cast<std::uint32_t>(offset < 0 ? -static_cast<std::int64_t>(offset) : offset);
        append_padded(out, magnitude / 60, 2);
        out.push_back(':');
        append_two_digits(out, magnitude % 60);
    }
}

std::string format_timestamp(const YamlTimestamp& t) {
    std::string out;
    append_timestamp(out, t);
    return out;
}

namespace {

// Bytes that may start something the double-quoted form escapes: C0
// controls, '"', '\\', DEL, and the lead bytes of U+0080..U+009F (C2) and
// U+FFFE/U+FFFF (EF). Everything else is copied in runs.
constexpr std::array<bool, 256> kDoubleQuoteSpecial = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = true;
    // C2 and EF only start a candidate: the loop checks the bytes that follow and resumes scanning
    // when they form nothing to escape.
    t['"'] = t['\\'] = t[0x7F] = t[0xC2] = t[0xEF] = true;
    return t;
}();

// The same, plus E2: the lead byte of U+2028 and U+2029.
constexpr std::array<bool, 256> kDoubleQuoteSpecialWithBreaks = [] {
    std::array<bool, 256> t = kDoubleQuoteSpecial;
    t[0xE2] = true;
    return t;
}();

constexpr char kHex[] = "0123456789abcdef";

template <class Out>
void append_hex_escape(Out& out, unsigned code) {
    char e[4] = {'\\', 'x', kHex[code >> 4], kHex[code & 15]};
    out.append(e, 4);
}

// One body for both regimes; `Special` decides whether 0xE2 stops the runs.
template <class Special, class Out>
void append_escaped_double_quoted_as(Out& out, std::string_view text, bool escape_unicode_breaks) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::size_t n = text.size();
    // The runtime flag picks the table for the per-byte test, and the Special type picks the
    // scanner's stop bytes. append_escaped_double_quoted passes the two in matching pairs.
    const auto& special = escape_unicode_breaks ? kDoubleQuoteSpecialWithBreaks : kDoubleQuoteSpecial;
    // Runs that need no escape go by many bytes at a time.
    auto next_special = [&](std::size_t from) {
        return byte_scan::skip_ordinary<Special>(s, from, n, [&](unsigned char c) { return special[c]; });
    };
    // run marks the start of the bytes not yet copied, and i is the next byte that may need an
    // escape. Each escape flushes run..i, writes the escape, and moves run past the bytes it
    // replaced.
    std::size_t run = 0;
    std::size_t i = next_special(0);
    while (i < n) {
        unsigned char c = s[i];
        std::size_t skip = 1;
        const char* escape = nullptr;
        unsigned hex_code = 0;
        bool hex = false;
        switch (c) {
            case 0x00: escape = "\\0"; break;
            case '\t': escape = "\\t"; break;
            case '\n': escape = "\\n"; break;
            case '\r': escape = "\\r"; break;
            case '"': escape = "\\\""; break;
            case '\\': escape = "\\\\"; break;
            case 0xC2:
                // U+0080..U+009F are C2 80..C2 9F; U+0085 stays as it is
                // unless YAML 1.1 readers must not see it.
                if (escape_unicode_breaks && i + 1 < n && s[i + 1] == 0x85) {
                    escape = "\\N";
                    skip = 2;
                } else if (i + 1 < n && utf8::is_c1_control(s[i + 1])) {
                    // A C1 control is escaped by its code point, which is its second byte: C2 9B
                    // writes \x9b.
                    hex = true;
                    hex_code = s[i + 1];
                    skip = 2;
                } else {
                    // A C2 with any other follower is ordinary text: the scan resumes after it and
                    // the byte stays in the pending run.
                    i = next_special(i + 1);
                    continue;
                }
                break;
            case 0xEF:
                if (utf8::is_noncharacter_at(s, i, n)) {
                    // The third byte tells the two noncharacters apart: EF BF BE is U+FFFE and EF
                    // BF BF is U+FFFF.
                    escape = s[i + 2] == 0xBE ? "\\ufffe" : "\\uffff";
                    skip = 3;
                } else {
                    i = next_special(i + 1);
                    continue;
                }
                break;
            case 0xE2:  // only with escape_unicode_breaks
                // E2 80 A8 is U+2028, written \L, and E2 80 A9 is U+2029, written \P. E2 stops the
                // scan only when its table marks it.
                if (i + 2 < n && s[i + 1] == 0x80 && (s[i + 2] == 0xA8 || s[i + 2] == 0xA9)) {
                    escape = s[i + 2] == 0xA8 ? "\\L" : "\\P";
                    skip = 3;
                } else {
                    i = next_special(i + 1);
                    continue;
                }
                break;
            // A C0 control without a short escape, or DEL, becomes \xNN: 0x1B writes \x1b.
            default:  // other C0 controls and DEL
                hex = true;
                hex_code = c;
                break;
        }
        out.append(text.data() + run, i - run);
        if (hex) {
            append_hex_escape(out, hex_code);
        } else {
            for (const char* e = escape; *e; ++e) out.push_back(*e);  // rare: escapes are short
        }
        run = i + skip;
        i = next_special(run);
    }
    // The tail after the last escape, or the whole text when nothing needed escaping.
    out.append(text.data() + run, n - run);
}

}  // namespace

template <class Out>
void append_escaped_double_quoted(Out& out, std::string_view text, bool escape_unicode_breaks) {
    if (escape_unicode_breaks)
        append_escaped_double_quoted_as<byte_scan::DoubleQuotedBreaksSpecial>(out, text, true);
    else
        append_escaped_double_quoted_as<byte_scan::DoubleQuotedSpecial>(out, text, false);
}

std::string escape_double_quoted(std::string_view text) {
    std::string out;
    // Room for a few escapes beyond the text's own length.
    out.reserve(text.size() + 8);
    append_escaped_double_quoted(out, text);
    return out;
}

template <class Out>
void write_double_quoted(std::string_view text, Out& out) {
    out.push_back('"');
    append_escaped_double_quoted(out, text);
    out.push_back('"');
}

template <class Out>
void append_single_quoted_body(Out& out, std::string_view text) {
    std::size_t run = 0;
    // Each quote is copied and then doubled, YAML's single-quoted escape: it's becomes it''s. No
    // other byte changes.
    for (std::size_t i = text.find('\''); i != std::string_view::npos; i = text.find('\'', i + 1)) {
        out.append(text.data() + run, i + 1 - run);
        out.push_back('\'');
        run = i + 1;
    }
    out.append(text.data() + run, text.size() - run);
}

template <class Out>
void write_single_quoted(std::string_view text, Out& out) {
    out.push_back('\'');
    append_single_quoted_body(out, text);
    out.push_back('\'');
}

OSTREL_SCALAR_TEXT_FOR(std::string, )
OSTREL_SCALAR_TEXT_FOR(ByteBuffer, )

}  // namespace ostrel
