// The option word: one unsigned 64-bit integer of flags that every function
// with an `option` keyword takes. Bits 0 to 33 have names (the module's OPT_
// constants); bits 34 to 63 mean nothing and are ignored. A flag a function
// does not consult is accepted and ignored there.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ostrel::ffi {

using OptionWord = std::uint64_t;

// The shift is done on a 64-bit one, so bits 32 to 63 do not overflow. `bit` must be below 64,
// since shifting by the full width or more is undefined.
inline constexpr OptionWord option_bit(unsigned bit) { return OptionWord{1} << bit; }

// Each constant is one distinct bit. Flags combine with | and are tested with &; for example,
// OPT_INDENT_2 | OPT_SORT_KEYS is 131072 + 2097152 = 2228224.
inline constexpr OptionWord OPT_YAML_1_1 = option_bit(0);
inline constexpr OptionWord OPT_PYYAML_COMPAT = option_bit(1);
inline constexpr OptionWord OPT_UPGRADE_1_1 = option_bit(2);
inline constexpr OptionWord OPT_YAML_1_1_WARN = option_bit(3);
inline constexpr OptionWord OPT_ROUND_TRIP = option_bit(4);
inline constexpr OptionWord OPT_ANNOTATED = option_bit(5);
inline constexpr OptionWord OPT_ANNOTATE_NUMBERS = option_bit(6);
inline constexpr OptionWord OPT_INCLUDES = option_bit(7);
inline constexpr OptionWord OPT_INCLUDE_DIR_RECURSIVE = option_bit(8);
inline constexpr OptionWord OPT_SECRETS = option_bit(9);
inline constexpr OptionWord OPT_ENV_VAR = option_bit(10);
inline constexpr OptionWord OPT_SECRET_NOT_FOUND_WARN = option_bit(11);
inline constexpr OptionWord OPT_ENV_VAR_NOT_FOUND_WARN = option_bit(12);
inline constexpr OptionWord OPT_PASSTHROUGH_TAG = option_bit(13);
inline constexpr OptionWord OPT_DUPLICATE_KEYS_ERROR = option_bit(14);
inline constexpr OptionWord OPT_DUPLICATE_KEYS_WARN = option_bit(15);
inline constexpr OptionWord OPT_REJECT_COMPLEX_KEYS = option_bit(16);
// OPT_INDENT_2 and OPT_INDENT_4 are separate bits, so one word can carry both; nothing in this
// header chooses between them.
inline constexpr OptionWord OPT_INDENT_2 = option_bit(17);
inline constexpr OptionWord OPT_INDENT_4 = option_bit(18);
inline constexpr OptionWord OPT_INDENTLESS_SEQUENCES = option_bit(19);
inline constexpr OptionWord OPT_FLOW_STYLE = option_bit(20);
inline constexpr OptionWord OPT_SORT_KEYS = option_bit(21);
inline constexpr OptionWord OPT_EXPLICIT_START = option_bit(22);
inline constexpr OptionWord OPT_EXPLICIT_END = option_bit(23);
inline constexpr OptionWord OPT_SINGLE_QUOTES = option_bit(24);
inline constexpr OptionWord OPT_NULL_AS_KEYWORD = option_bit(25);
inline constexpr OptionWord OPT_NULL_AS_TILDE = option_bit(26);
inline constexpr OptionWord OPT_SERIALIZE_NUMPY = option_bit(27);
inline constexpr OptionWord OPT_PASSTHROUGH_DATETIME = option_bit(28);
inline constexpr OptionWord OPT_PASSTHROUGH_DATACLASS = option_bit(29);
inline constexpr OptionWord OPT_OMIT_MICROSECONDS = option_bit(30);
inline constexpr OptionWord OPT_NAIVE_UTC = option_bit(31);
// This bit and OPT_TIMESTAMPS lie above bit 31, which is why the word is 64 bits wide.
inline constexpr OptionWord OPT_UTC_Z = option_bit(32);
// OPT_TIMESTAMPS is the highest named bit, so every named flag fits in the mask (1 << 34) - 1 =
// 0x3FFFFFFFF. kOptionFlags therefore has 34 entries, one per bit.
inline constexpr OptionWord OPT_TIMESTAMPS = option_bit(33);

// Pairs the name the module exposes with its single-bit value; entries are listed in rising bit
// order.
struct OptionFlag {
    // The names are views of string literals, so they stay valid for the life of the program.
    std::string_view name;
    OptionWord value;
};

// The named flags in bit order: the module adds them in this order.
inline constexpr std::array<OptionFlag, 34> kOptionFlags = {{
    {"OPT_YAML_1_1", OPT_YAML_1_1},
    {"OPT_PYYAML_COMPAT", OPT_PYYAML_COMPAT},
    {"OPT_UPGRADE_1_1", OPT_UPGRADE_1_1},
    {"OPT_YAML_1_1_WARN", OPT_YAML_1_1_WARN},
    {"OPT_ROUND_TRIP", OPT_ROUND_TRIP},
    {"OPT_ANNOTATED", OPT_ANNOTATED},
    {"OPT_ANNOTATE_NUMBERS", OPT_ANNOTATE_NUMBERS},
    {"OPT_INCLUDES", OPT_INCLUDES},
    {"OPT_INCLUDE_DIR_RECURSIVE", OPT_INCLUDE_DIR_RECURSIVE},
    {"OPT_SECRETS", OPT_SECRETS},
    {"OPT_ENV_VAR", OPT_ENV_VAR},
    {"OPT_SECRET_NOT_FOUND_WARN", OPT_SECRET_NOT_FOUND_WARN},
    {"OPT_ENV_VAR_NOT_FOUND_WARN", OPT_ENV_VAR_NOT_FOUND_WARN},
    {"OPT_PASSTHROUGH_TAG", OPT_PASSTHROUGH_TAG},
    {"OPT_DUPLICATE_KEYS_ERROR", OPT_DUPLICATE_KEYS_ERROR},
    {"OPT_DUPLICATE_KEYS_WARN", OPT_DUPLICATE_KEYS_WARN},
    {"OPT_REJECT_COMPLEX_KEYS", OPT_REJECT_COMPLEX_KEYS},
    {"OPT_INDENT_2", OPT_INDENT_2},
    {"OPT_INDENT_4", OPT_INDENT_4},
    {"OPT_INDENTLESS_SEQUENCES", OPT_INDENTLESS_SEQUENCES},
    {"OPT_FLOW_STYLE", OPT_FLOW_STYLE},
    {"OPT_SORT_KEYS", OPT_SORT_KEYS},
    {"OPT_EXPLICIT_START", OPT_EXPLICIT_START},
    {"OPT_EXPLICIT_END", OPT_EXPLICIT_END},
    {"OPT_SINGLE_QUOTES", OPT_SINGLE_QUOTES},
    {"OPT_NULL_AS_KEYWORD", OPT_NULL_AS_KEYWORD},
    {"OPT_NULL_AS_TILDE", OPT_NULL_AS_TILDE},
    {"OPT_SERIALIZE_NUMPY", OPT_SERIALIZE_NUMPY},
    {"OPT_PASSTHROUGH_DATETIME", OPT_PASSTHROUGH_DATETIME},
    {"OPT_PASSTHROUGH_DATACLASS", OPT_PASSTHROUGH_DATACLASS},
    {"OPT_OMIT_MICROSECONDS", OPT_OMIT_MICROSECONDS},
    {"OPT_NAIVE_UTC", OPT_NAIVE_UTC},
    {"OPT_UTC_Z", OPT_UTC_Z},
    {"OPT_TIMESTAMPS", OPT_TIMESTAMPS},
}};

}  // namespace ostrel::ffi
