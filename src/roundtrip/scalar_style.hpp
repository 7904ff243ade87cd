// The style of a new string scalar in a round-trip document: plain when the
// document's reader (its resolver mode, and whether it reads untagged plain
// timestamps as dates) reads the plain text back as that same string, else
// quoted, with the document's quote preference where the text allows it.
#pragma once

#include <string_view>

#include "resolver/resolver.hpp"
#include "scanner/events.hpp"

namespace ostrel {

// Plain unless plain_scalar_needs_quotes, or, with `timestamps` (the
// document reads timestamps whatever its mode), unless the text has the
// shape of a timestamp; then DoubleQuoted when preferred, or when the text
// holds a "'", a line feed or a carriage return (which single quotes would
// double or fold) or a character the scanner refuses (which only a
// double-quoted escape can carry); else SingleQuoted (the empty text
// included).
ScalarStyle choose_scalar_style(std::string_view text, bool prefer_double_quotes, ResolverMode mode, bool timestamps);

}  // namespace ostrel
