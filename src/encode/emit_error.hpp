// The one failure record of the emitters and of the tag and ISO-text checks
// that run while Python objects become a value tree, and every message the
// encode side produces, so the texts can be read side by side ("{}" marks
// where the particulars go: fill_message). The Python layer raises all of
// them as the package's encode error.
#pragma once

#include <string>
#include <string_view>

#include "common/fill_message.hpp"

namespace ostrel {

struct EmitError {
    std::string message;
};

// A sequence or mapping (possibly under tags) used as a JSON object key.
inline constexpr std::string_view kJsonCollectionKeyMessage = "a collection cannot be a JSON object key";

// A Decimal whose fixed-point text would exceed the digit limit: the
// exact text would be unbounded (Decimal("1e400000000")), and a rounded one
// would not be the value.
inline constexpr std::string_view kDecimalTooLargeMessage = "Decimal too large to write exactly";

// YAML gives a node one tag: an outer tag around a tagged value would be
// silently lost when the text is loaded again.
inline constexpr std::string_view kTagWrapsTagMessage = "a tag cannot directly wrap another tag";

// The refusals of `validate_tag_text`: the tag as supplied, then the
// offending character as quoted_char_literal gives it, or the named handle
// ("!e!") that begins the tag.
inline constexpr std::string_view kInvalidTagStart = "invalid tag {}: a tag must start with '!'";
inline constexpr std::string_view kInvalidTagWhitespace =
    "invalid tag {}: a tag cannot contain whitespace or control characters (found {})";
inline constexpr std::string_view kInvalidTagVerbatim =
    "invalid tag {}: a verbatim tag must be '!<...>' with non-empty content";
inline constexpr std::string_view kInvalidTagFlowIndicator =
    "invalid tag {}: a shorthand tag cannot contain a flow indicator (found {})";
inline constexpr std::string_view kInvalidTagNamedHandle =
    "invalid tag {}: a named tag handle ('{}') needs a %TAG directive, which is not written; use a verbatim tag "
    "('!<...>') instead";

// A character as a quoted literal with escapes: '\t', ',', '\u{a0}'.
std::string quoted_char_literal(char32_t c);

}  // namespace ostrel
