// The check every tag passes before the encoder puts it into a value tree:
// the writer copies tag text verbatim, so a tag that the scanner would read
// differently (cut short at a blank, a flow indicator or an early ">") would
// produce text that does not load back.
#pragma once

#include <expected>
#include <string_view>

#include "encode/emit_error.hpp"

namespace ostrel {

// Accepts "!", shorthand tags with the primary or secondary handle ("!x",
// "!!set") and verbatim tags ("!<tag:example.com,2024:x>"). Refuses, in this
// order: an empty text or one not starting with "!"; Unicode white space or a
// control character anywhere; a verbatim tag that is shorter than "!<x>",
// does not end with ">" or has a ">" before its end; a shorthand with ",",
// "]" or "}"; a shorthand with a named handle ("!e!tag"), which would need a
// %TAG directive to be read back.
std::expected<void, EmitError> validate_tag_text(std::string_view tag);

}  // namespace ostrel
