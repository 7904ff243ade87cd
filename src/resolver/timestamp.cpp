// The timestamp grammar, read left to right with one cursor:
//   YYYY-M[M]-D[D]                         a date (only with two-digit month and day)
//   date (T|t|blanks) H[H]:MM:SS[.fraction][blanks][Z|z|(+|-)H[H][:MM]][blanks]
// The fraction is truncated to microseconds. Every field is range-checked
// at the end; an impossible date or time is simply not a timestamp.
#include "resolver/timestamp.hpp"

namespace ostrel {
namespace {

// Reads advance `pos` over what they consume. A failed read may leave `pos` part-way through some
// digits, but every caller in parse_timestamp then gives up, so that never matters.
struct Cursor {
    std::string_view text;
    std::size_t pos = 0;

    bool at_end() const noexcept { return pos >= text.size(); }
    // The bounds check lets callers look one place past the end (as in `pos + 1`) and simply get
    // false.
    bool digit_at(std::size_t i) const noexcept { return i < text.size() && text[i] >= '0' && text[i] <= '9'; }
    bool eat(char c) noexcept {
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    void skip_blanks() noexcept {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    }
    // Exactly `count` digits.
    std::optional<std::uint32_t> digits(std::size_t count) noexcept {
        // At most four digits are read here, so `v` stays at 9999 or below and cannot overflow.
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < count; ++k) {
            if (!digit_at(pos)) return std::nullopt;
            v = v * 10 + static_cast<std::uint32_t>(text[pos++] - '0');
        }
        return v;
    }
    // One digit, or two when the next character is a digit too; `width` gets the count.
    std::optional<std::uint32_t> one_or_two_digits(std::size_t* width = nullptr) noexcept {
        if (!digit_at(pos)) return std::nullopt;
        // Greedy: "123" yields 12 with width 2, leaving "3" for the next read.
        std::size_t n = digit_at(pos + 1) ? 2 : 1;
        if (width) *width = n;
        return digits(n);
    }
};

}  // namespace

bool is_valid_date(std::uint32_t month, std::int32_t year, std::uint32_t day) noexcept {
    // Month is range-checked before it indexes kDays, so kDays[month - 1] never reads outside the
    // table. Day 0 is refused.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    static constexpr std::uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::uint32_t length = kDays[month - 1];
    // Gregorian rule: 1900 is not a leap year, 2000 is.
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    if (month == 2 && leap) length = 29;
    return day <= length;
}

std::optional<YamlTimestamp> parse_timestamp(std::string_view text) noexcept {
    Cursor c{text};
    auto year = c.digits(4);
    if (!year || !c.eat('-') || c.at_end()) return std::nullopt;
    std::size_t month_width = 0;
    std::size_t day_width = 0;
    auto month = c.one_or_two_digits(&month_width);
    if (!month || !c.eat('-')) return std::nullopt;
    auto day = c.one_or_two_digits(&day_width);
    if (!day) return std::nullopt;
    auto y = static_cast<std::int32_t>(*year);
    // A bare date needs two-digit month and day: "2001-1-5" is refused, while "2001-1-5 1:02:03"
    // is accepted.
    if (c.at_end()) {
        if (month_width != 2 || day_width != 2 || !is_valid_date(*month, y, *day)) return std::nullopt;
        return YamlDate{y, static_cast<std::uint8_t>(*month), static_cast<std::uint8_t>(*day)};
    }

    // The separator is T, t or at least one blank or tab; "2001-12-14x" fails here.
    if (!c.eat('T') && !c.eat('t')) {
        std::size_t before = c.pos;
        c.skip_blanks();
        if (c.pos == before) return std::nullopt;
    }
    auto hour = c.one_or_two_digits();
    if (!hour || !c.eat(':')) return std::nullopt;
    auto minute = c.digits(2);
    if (!minute || !c.eat(':')) return std::nullopt;
    auto second = c.digits(2);
    if (!second) return std::nullopt;

    std::uint32_t microsecond = 0;
    // Only the first six fraction digits count, and the rest are skipped. ".10" gives 10 from two
    // digits, scaled by 10^4 to 100000. A bare "." gives 0.
    if (c.eat('.')) {
        std::size_t taken = 0;
        while (c.digit_at(c.pos)) {
            if (taken < 6) {
                microsecond = microsecond * 10 + static_cast<std::uint32_t>(text[c.pos] - '0');
                ++taken;
            }
            ++c.pos;
        }
        for (; taken < 6; ++taken) microsecond *= 10;
    }

    std::optional<std::int32_t> offset;
    // Blanks may follow the time even when no zone comes after them.
    c.skip_blanks();
    if (!c.at_end()) {
        char z = text[c.pos];
        if (z == 'Z' || z == 'z') {
            ++c.pos;
            offset = 0;
        } else if (z == '+' || z == '-') {
            ++c.pos;
            auto hours = c.one_or_two_digits();
            if (!hours) return std::nullopt;
            std::uint32_t minutes = 0;
            if (c.eat(':')) {
                auto m = c.digits(2);
                if (!m) return std::nullopt;
                minutes = *m;
            }
            // "-5" gives 5 hours and 0 minutes, so the offset is -300. Two-digit hours allow up to
            // 99*60+59 here; the range test below keeps what is stored within int16.
            auto total = static_cast<std::int32_t>(*hours * 60 + minutes);
            offset = z == '-' ? -total : total;
        } else {
            return std::nullopt;
        }
        c.skip_blanks();
        if (!c.at_end()) return std::nullopt;
    }

    // Ranges are checked only once the whole text has matched, so a malformed text and an
    // impossible value both come out as "not a timestamp".
    if (!is_valid_date(*month, y, *day) || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    if (offset && (*offset <= -1440 || *offset >= 1440)) return std::nullopt;
    return YamlDateTime{y,
                        static_cast<std::uint8_t>(*month),
                        static_cast<std::uint8_t>(*day),
                        static_cast<std::uint8_t>(*hour),
                        static_cast<std::uint8_t>(*minute),
                        static_cast<std::uint8_t>(*second),
                        microsecond,
                        offset};
}

}  // namespace ostrel
