// A readable rendering of value trees, for messages (duplicate keys that are
// not strings) and for test failures.
#pragma once

#include <string>

#include "value/value.hpp"

namespace ostrel {

// Null, Bool(true), Int(-5), String("a"), Sequence([Int(1), Int(2)]), ...
std::string debug_render(const YamlValue& value);

// The float form of that rendering: shortest round-trip digits, ".0" when
// integral, exponent form ("1e16", "1.5e-7") at or beyond 1e16 and below
// 1e-4, "NaN", "inf", "-inf".
void append_debug_float(std::string& out, double value);

}  // namespace ostrel
