// `$ref` targets: local JSON pointers into the root schema.
//
// "#" is the root; "#/a/b" walks from the root, each segment unescaped
// ("~1" -> "/", then "~0" -> "~"; no percent-decoding). A mapping takes the
// value of its first pair whose key is that string; a sequence takes the
// segment as an index: an optional "+" and decimal digits fitting 32 bits,
// below the length. Everything else (other documents, "#" followed by
// anything but "/", a walk into a scalar) does not resolve.
#pragma once

#include <string_view>

#include "value/value.hpp"

namespace ostrel {

// The target, or null when the reference does not resolve.
const YamlValue* resolve_schema_pointer(const YamlValue& root, std::string_view ref);

}  // namespace ostrel
