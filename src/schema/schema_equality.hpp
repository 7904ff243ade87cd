// Equality of plain values as `enum`, `const` and `uniqueItems` see it.
//
// Numbers compare across kinds: an Int equals a Float of exactly its value
// (9007199254740993 is not 9007199254740992.0), and integers compare by
// value whatever their spelling (an Int and a BigInt, BigInt texts with "+",
// "_" or leading zeros). A BigInt never equals a Float and a Bool never
// equals a number. Sequences compare item by
// item; two mappings are equal when they have as many pairs and every pair of
// each has an equal pair in the other, in any order. Everything else
// compares kind for kind (NaN equals nothing).
//
// Lists of values and large mappings are compared through hashes that equal
// values share (a mapping's from its pairs, whatever their order), so that n
// distinct values cost about n comparisons, not n squared.
#pragma once

#include <span>

#include "value/value.hpp"

namespace ostrel {

bool schema_values_equal(const YamlValue& a, const YamlValue& b);

// Whether any two values of the list are equal (an earlier one compared
// with a later one).
bool has_equal_pair(std::span<const YamlValue> values);

}  // namespace ostrel
