// Scalar resolution: what a scalar's text means (null, bool, int, big int,
// float, string, or the merge key "<<") under one of three rule sets:
//
//  - Yaml12Core: the YAML 1.2 core schema.
//  - Yaml11: the YAML 1.1 types: yes/no/on/off/y/n, "_" in numbers, 0b..,
//    leading-zero octal, base-60 integers and floats, exponents without ".".
//  - PyYamlCompat: YAML 1.1 narrowed to what PyYAML's resolver accepts
//    (no y/n, no leading "_", floats need "." and a signed exponent).
//
// Everything here is a pure function of its arguments and never fails: text
// that matches no rule is a string, an integer beyond 64 bits is a big
// integer. The borrowing `resolve_scalar` allocates nothing except when a
// YAML 1.1 number holds "_"; `resolve_scalar_owned` is the entry for callers
// that keep the result apart from the text.
//
// Tags: a scalar's tag is passed already expanded (the decoder: the core
// prefix "tag:yaml.org,2002:" + name) or as written (node trees: "!!int");
// both spellings of the core tags null, bool, int, float (and merge under
// YAML 1.1) are honoured. Any other tag resolves the text as a string and the
// caller decides what to do with the tag itself.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "common/text.hpp"
#include "scanner/events.hpp"

namespace ostrel {

enum class ResolverMode : std::uint8_t {
    Yaml12Core = 0,
    Yaml11 = 1,
    PyYamlCompat = 2,
};

inline constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

// The name of a core-schema tag in either spelling ("!!int" or
// "tag:yaml.org,2002:int" give "int"); none for any other tag.
std::optional<std::string_view> core_tag_name(std::string_view tag) noexcept;

enum class ResolvedKind : std::uint8_t {
    Null = 0,
    Bool = 1,
    Int = 2,
    BigInt = 3,  // the value is the scalar text itself
    Float = 4,
    String = 5,  // the scalar text itself
    Merge = 6,   // the merge key "<<"
};

// The borrowing result: numbers are decoded, texts stay with the caller.
struct ResolvedScalar {
    ResolvedKind kind = ResolvedKind::String;
    bool boolean = false;
    std::int64_t integer = 0;
    double floating = 0.0;

    static constexpr ResolvedScalar null() noexcept { return {ResolvedKind::Null}; }
    static constexpr ResolvedScalar string() noexcept { return {ResolvedKind::String}; }
    static constexpr ResolvedScalar big_int() noexcept { return {ResolvedKind::BigInt}; }
    static constexpr ResolvedScalar merge() noexcept { return {ResolvedKind::Merge}; }
    static constexpr ResolvedScalar of_bool(bool b) noexcept { return {ResolvedKind::Bool, b}; }
    static constexpr ResolvedScalar of_int(std::int64_t i) noexcept { return {ResolvedKind::Int, false, i}; }
    static constexpr ResolvedScalar of_float(double d) noexcept { return {ResolvedKind::Float, false, 0, d}; }
};

enum class ScalarKind : std::uint8_t {
    Null = 0,
    Bool = 1,
    Int = 2,
    BigInt = 3,  // `text` holds decimal digits (see normalize_bigint_text)
    Float = 4,
    String = 5,  // `text` holds a copy of the scalar text
};

// The owning result: `text` is owned whenever it is not empty.
struct ScalarValue {
    ScalarKind kind = ScalarKind::Null;
    bool boolean = false;
    std::int64_t integer = 0;
    double floating = 0.0;
    Text text;
};

// Dispatches on the mode: Yaml12Core -> resolve_scalar_yaml12, Yaml11 ->
// resolve_scalar_yaml11 (not strict), PyYamlCompat -> (strict).
ResolvedScalar resolve_scalar(ResolverMode mode, std::string_view text, ScalarStyle style,
                              std::optional<std::string_view> tag) noexcept;

// The one entry through which later subsystems read a scalar: the same
// resolution, with big integers normalised to decimal (or copied as written
// when already decimal), strings copied, and a merge key read as "<<".
ScalarValue resolve_scalar_owned(ResolverMode mode, std::string_view text, ScalarStyle style,
                                 std::optional<std::string_view> tag);

ResolvedScalar resolve_scalar_yaml12(std::string_view text, ScalarStyle style,
                                     std::optional<std::string_view> tag) noexcept;

// The same quick look for the commonest number: an unsigned decimal of at
// most 18 digits without a leading zero (or "0"), which YAML 1.2 core reads
// as that integer. Nullopt means "ask resolve_scalar_yaml12".
inline std::optional<std::int64_t> quick_decimal_yaml12(std::string_view text) noexcept {
    const std::size_t n = text.size();
    if (n == 0 || n > 18 || (text[0] == '0' && n > 1)) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A quick first look at an untagged plain scalar under YAML 1.2 core: true
// when it can only be a string (it starts like no null, bool, merge key or
// number does). False means "ask resolve_scalar_yaml12", not "not a string".
// Most plain scalars of real documents are words and are settled here.
inline bool is_plain_string_yaml12(std::string_view text) noexcept {
    if (text.empty()) return false;
    const char first = text[0];
    if ((first >= '0' && first <= '9') || first == '+' || first == '-' || first == '.') return false;
    switch (text.size()) {
        case 1: return first != '~';
        case 2: return first != '<';
        case 4:
        case 5:
            // null, true, false in their three spellings each
            return first != 'n' && first != 'N' && first != 't' && first != 'T' && first != 'f' && first != 'F';
        default: return true;
    }
}

// `strict` selects the PyYAML-compatible narrowing.
ResolvedScalar resolve_scalar_yaml11(std::string_view text, ScalarStyle style, std::optional<std::string_view> tag,
                                     bool strict) noexcept;

// "null", "bool", "int" (Int and BigInt), "float", "str" or "merge".
std::string_view resolved_type_name(ResolvedKind kind) noexcept;

// When `mode` reads the scalar as a different non-string type than YAML 1.2
// core does: (name under `mode`, name under 1.2). None when they agree, when
// `mode` reads a string, and always under Yaml12Core.
std::optional<std::pair<std::string_view, std::string_view>> compare_yaml11_resolution(
    ResolverMode mode, std::string_view text, ScalarStyle style, std::optional<std::string_view> tag) noexcept;

}  // namespace ostrel
