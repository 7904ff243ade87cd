/*
 * Checks that parse_timestamp turns YAML timestamp text into a date-only value or a date-time, and
 * that is_valid_date applies the calendar rules. The date-time carries microseconds and an
 * optional UTC offset in minutes. Accepted cases fix the looser spellings and the value each one
 * yields. Refused cases fix where the grammar stays strict.
 */
#include <gtest/gtest.h>

#include "resolver/timestamp.hpp"

namespace ostrel {
namespace {

// Narrows month and day to the uint8_t fields of YamlDate, so the expected values compare field by
// field with the parser's output.
YamlTimestamp date(int y, int m, int d) {
    return YamlDate{y, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d)};
}

// The offset is in minutes east of UTC. "Z" gives 0, which differs from nullopt, meaning no zone
// was written.
YamlTimestamp date_time(int y, int mo, int d, int h, int mi, int s, std::uint32_t us,
                        std::optional<std::int32_t> offset) {
    return YamlDateTime{y,
                        static_cast<std::uint8_t>(mo),
                        static_cast<std::uint8_t>(d),
                        static_cast<std::uint8_t>(h),
                        static_cast<std::uint8_t>(mi),
                        static_cast<std::uint8_t>(s),
                        us,
                        offset};
}

TEST(ParseTimestamp, AcceptedForms) {
    // Fraction digits scale to microseconds: ".10" gives 100000, and ".1234567" keeps only the
    // first six digits, giving 123456. A bare "-5" reads as hours, so -5 * 60 = -300.
    const std::pair<const char*, YamlTimestamp> cases[] = {
        {"2001-12-14", date(2001, 12, 14)},
        {"2000-02-29", date(2000, 2, 29)},
        {"9999-12-31", date(9999, 12, 31)},
        {"2001-12-14t21:59:43.10-05:00", date_time(2001, 12, 14, 21, 59, 43, 100000, -300)},
        {"2001-12-14 21:59:43.10 -5", date_time(2001, 12, 14, 21, 59, 43, 100000, -300)},
        {"2001-12-15T02:59:43.1Z", date_time(2001, 12, 15, 2, 59, 43, 100000, 0)},
        {"2001-12-15 2:59:43.10", date_time(2001, 12, 15, 2, 59, 43, 100000, std::nullopt)},
        {"2001-12-14T21:59:43.1234567", date_time(2001, 12, 14, 21, 59, 43, 123456, std::nullopt)},
        {"2001-12-14T21:59:43.", date_time(2001, 12, 14, 21, 59, 43, 0, std::nullopt)},
        {"2001-12-14T21:59:43+23:59", date_time(2001, 12, 14, 21, 59, 43, 0, 1439)},
        {"2001-12-14T21:59:43Z  ", date_time(2001, 12, 14, 21, 59, 43, 0, 0)},
        {"2001-12-14T21:59:43z", date_time(2001, 12, 14, 21, 59, 43, 0, 0)},
        {"2001-12-14T21:59:43 \t+5:30 ", date_time(2001, 12, 14, 21, 59, 43, 0, 330)},
        {"2001-1-2 \t 3:04:05", date_time(2001, 1, 2, 3, 4, 5, 0, std::nullopt)},
        {"2001-12-14T00:00:00-00", date_time(2001, 12, 14, 0, 0, 0, 0, 0)},
    };
    // ASSERT leaves the test on the first case that fails to parse, so *parsed is only read when a
    // value exists.
    for (const auto& [text, expected] : cases) {
        auto parsed = parse_timestamp(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(*parsed, expected) << text;
    }
}

// A date alone needs two-digit month and day and no trailing space, though "2001-1-2 3:04:05" is
// accepted above. Offsets must have a colon and stay below 24:00.
TEST(ParseTimestamp, RefusedForms) {
    const char* cases[] = {
        "2001-12-14 ",
        "2001-1-14",
        "2001-12-1",
        "2001-02-29",
        "1900-02-29",
        "0000-01-01",
        "2001-13-01",
        "2001-04-31",
        "2001-00-10",
        "200-12-14",
        "20011214",
        "2001-",
        "2001-12",
        "2001-12-",
        "x001-12-14",
        " 2001-12-14",
        "2001-12-14x",
        "2001-12-14T",
        "2001-12-14TT21:59:43",
        "2001-12-14T24:00:00",
        "2001-12-14T21:60:00",
        "2001-12-14T21:59:60",
        "2001-12-14T21:59:43+24:00",
        "2001-12-14T21:59:43+0530",
        "2001-12-14T21:59:43Z x",
        "2001-12-14T21:59:43+",
        "2001-12-14T21:59:43+05:3",
        "2001-12-14T121:59:43",
        "2001-12-14T21:5:43",
        "2001-12-14T21:59",
        "2001-12-14T21:59:4",
        "2001-12-14T21:59:43 x",
        "2001-12-14T21:59:43.1.2",
        "2001-12-14\n21:59:43",
    };
    for (const char* text : cases) EXPECT_FALSE(parse_timestamp(text).has_value()) << text;
}

// Arguments are month, year, day. Years run 1..9999. 2100 is not a leap year (divisible by 100 but
// not 400), while 2000 is.
TEST(ParseTimestamp, ValidDates) {
    EXPECT_TRUE(is_valid_date(2, 2000, 29));
    EXPECT_TRUE(is_valid_date(2, 2024, 29));
    EXPECT_FALSE(is_valid_date(2, 2100, 29));
    EXPECT_FALSE(is_valid_date(2, 2023, 29));
    EXPECT_TRUE(is_valid_date(11, 1, 30));
    EXPECT_FALSE(is_valid_date(11, 1, 31));
    EXPECT_TRUE(is_valid_date(12, 9999, 31));
    EXPECT_FALSE(is_valid_date(1, 10000, 1));
    EXPECT_FALSE(is_valid_date(1, 0, 1));
    EXPECT_FALSE(is_valid_date(1, 2001, 0));
}

}  // namespace
}  // namespace ostrel
