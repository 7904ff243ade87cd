// The plain-or-quoted decision. A string may be written plain only if the
// reader the caller asked for (YAML 1.2 core, YAML 1.1, or PyYAML's YAML 1.1)
// reads it back as the same string: not as null, bool, number, merge key or
// (under YAML 1.1) timestamp, and not as anything the scanner would cut,
// fold or take as an indicator. When in doubt the answer is "quote": a quoted
// string always reads back unchanged.
#pragma once

#include <string_view>

#include "resolver/resolver.hpp"

namespace ostrel {

// True when `text` must not be written as a plain scalar under `mode`.
// PyYamlCompat also quotes what PyYAML alone misreads or refuses: a lone
// "=", "0x_"/"0b_" (digits all "_"), and text holding U+0085, U+2028 or
// U+2029.
bool plain_scalar_needs_quotes(ResolverMode mode, std::string_view text);

// The YAML 1.1 resolver (strict for PyYamlCompat) reads the text as a number.
bool looks_like_yaml11_number(std::string_view text, ResolverMode mode);

// The text has the shape of a YAML 1.1 timestamp (date, or date, time,
// fraction and zone) without checking the ranges of its fields. Accepts what
// the timestamp parser accepts ("z", a "." with no digits) and more, so a
// string that would load back as a date is never written plain.
bool looks_like_yaml11_timestamp(std::string_view text);

// U+0085, U+2028 or U+2029: line breaks to YAML 1.1 readers such as PyYAML,
// ordinary characters to YAML 1.2 readers.
bool has_unicode_line_breaks(std::string_view text);

}  // namespace ostrel
