// Equality of plain values as `enum`, `const` and `uniqueItems` see it.
//
// Numbers are equal exactly when their values are, whatever their kinds and
// magnitudes: an Int or a BigInt equals a Float of exactly its value
// (9007199254740993 is not 9007199254740992.0; 2^64 is 1.8446744073709552e19),
// and integers compare by value whatever their spelling (an Int and a
// BigInt, BigInt texts with "+", "_" or leading zeros). A Bool never equals a
// number. Sequences compare item by item; two mappings are equal when every
// pair of each has an equal pair in the other, in any order, however many
// times it is repeated ({a: 1} equals {a: 1, a: 1}). Everything else
// compares kind for kind (NaN equals nothing).
//
// Lists of values and large mappings are compared through hashes that equal
// values share (a number's from its value, a mapping's from the set of its
// pairs), so that n distinct values cost about n comparisons, not n squared.
#pragma once

#include <span>

#include "value/value.hpp"

namespace ostrel {

bool schema_values_equal(const YamlValue& a, const YamlValue& b);

// Whether any two values of the list are equal (an earlier one compared
// with a later one).
bool has_equal_pair(std::span<const YamlValue> values);

}  // namespace ostrel
