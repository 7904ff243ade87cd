// Compact renderings for decoder tests: a document as JSON-like text with
// the kinds visible (strings quoted, big integers and timestamps marked,
// tags in front), and a whole decode as documents, warnings or the error.
#pragma once

#include <string>
#include <string_view>

#include "decode/decoder.hpp"
#include "value/value.hpp"

namespace ostrel::testing {

// null, true, 12, big:123, 1.5, "text", ts:2001-12-14, [a, b], {k: v},
// !tag value.
std::string render(const YamlValue& value);

// Every document rendered, one per line, then one "warning: ..." line per
// warning; or "message at line L, column C" (1-based) for a failure.
std::string decode_render(std::string_view text, const DecodeOptions& options = {});

}  // namespace ostrel::testing
