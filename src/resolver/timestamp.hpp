// YAML timestamps: a date ("2001-12-14") or a date with a time, an optional
// fraction and an optional zone ("2001-12-14 21:59:43.10 -5").
//
// Nothing resolves a timestamp implicitly: callers that want them (the plain
// decoder when asked, the node converters) call `parse_timestamp` on a plain
// scalar that resolved as a string. A refused text stays a string, so the
// parser never fails; it only answers "not a timestamp".
//
// Guaranteed ranges of a parsed value: year 1-9999, month 1-12, day within the
// month (Gregorian leap years), hour 0-23, minute and second 0-59, microsecond
// 0-999999, offset absent (naive) or strictly between -1440 and 1440 minutes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace ostrel {

struct YamlDate {
    std::int32_t year = 1;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    friend bool operator==(const YamlDate&, const YamlDate&) = default;
};

struct YamlDateTime {
    std::int32_t year = 1;
    std::uint8_t month = 1;
    std::uint8_t day = 1;
    std::uint8_t hour = 0;
    std::uint8_t minute = 0;
    std::uint8_t second = 0;
    std::uint32_t microsecond = 0;
    // Absent = naive. Within (-1440, 1440): 16 bits keep the date-time, and
    // so every plain value, small.
    std::optional<std::int16_t> offset_minutes;
    friend bool operator==(const YamlDateTime&, const YamlDateTime&) = default;
};

using YamlTimestamp = std::variant<YamlDate, YamlDateTime>;

// The scalar text exactly as scanned; no blanks are trimmed first.
std::optional<YamlTimestamp> parse_timestamp(std::string_view text) noexcept;

// Year 1-9999, month 1-12, day 1 to the month's length (note the argument order).
bool is_valid_date(std::uint32_t month, std::int32_t year, std::uint32_t day) noexcept;

}  // namespace ostrel
