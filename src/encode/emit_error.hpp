// The one failure record of the emitters and of the tag and ISO-text checks
// that run while Python objects become a value tree. Every message the
// encode side produces is built here, so the texts can be read side by side.
// The Python layer raises all of them as the package's encode error.
#pragma once

#include <string>
#include <string_view>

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

// The refusals of `validate_tag_text`; `tag` is the text as supplied,
// `found` the offending character (UTF-8), `handle` the named handle
// ("!e!") that begins the tag.
std::string invalid_tag_start_message(std::string_view tag);
std::string invalid_tag_whitespace_message(std::string_view tag, char32_t found);
std::string invalid_tag_verbatim_message(std::string_view tag);
std::string invalid_tag_flow_indicator_message(std::string_view tag, char32_t found);
std::string invalid_tag_named_handle_message(std::string_view tag, std::string_view handle);

// A character as a quoted literal with escapes: '\t', ',', '\u{a0}'.
std::string quoted_char_literal(char32_t c);

}  // namespace ostrel
