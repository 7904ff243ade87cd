// The number and word grammars behind the resolvers, exposed for the
// emitter's quoting decision and for tests. Each takes the whole text and
// either matches all of it or answers none.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/text.hpp"

namespace ostrel {

// The decimal float grammar: optional sign, then "inf", "infinity" or "nan"
// in any letter case, or digits with an optional "." (at least one digit in
// all) and an optional exponent. Correctly rounded, locale-independent; an
// exponent beyond range gives an infinity or zero.
std::optional<double> parse_decimal_float(std::string_view text) noexcept;

// ".inf", "+.inf", "-.inf", ".nan" in their three exact case forms each.
std::optional<double> parse_special_float(std::string_view text) noexcept;

// YAML 1.2 core integers: decimal, "0x", "0o", one sign; the magnitude must
// stay below 2^63 ("-9223372036854775808" does not fit).
std::optional<std::int64_t> parse_yaml12_int(std::string_view text) noexcept;
// Asked after parse_yaml12_int failed: the same forms, any magnitude.
bool is_yaml12_bigint(std::string_view text) noexcept;

// yes/no/on/off/true/false in three case forms; y/n (both cases) unless strict.
std::optional<bool> parse_yaml11_bool(std::string_view text, bool strict) noexcept;
// YAML 1.1 integers: "_" separators, "0x", "0b", leading-zero octal, base 60.
std::optional<std::int64_t> parse_yaml11_int(std::string_view text) noexcept;
// Asked after parse_yaml11_int failed: the non-base-60 forms, any magnitude.
bool is_yaml11_bigint(std::string_view text) noexcept;
// "190:20:30.15": base-60 parts, "." only in the last; text without "_".
std::optional<double> parse_sexagesimal_float(std::string_view text) noexcept;

// The text without "_": a borrow of `text` when it holds none, else a copy.
Text remove_underscores(std::string_view text);

}  // namespace ostrel
