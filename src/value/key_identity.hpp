// What makes two mapping keys the same key, and in which order keys go. Every
// consumer asks here, so a key has one identity across the library:
//  - `key_fingerprint`, the identity of the Python dict key the key becomes
//    (1, 1.0 and true are one key; so are two aware timestamps of the same
//    instant, and a mapping key and the sequence of its pairs, which become
//    the same tuple): what the plain decoder reports as a duplicate;
//  - `merge_key_identity`, the same identity for deciding which keys merge
//    keys make one key (the plain decoder's, and the schema validation
//    copy's): none for a key that equals no key in a dict, so that an
//    explicit key wins over merged keys exactly where the dict holds them as
//    the same; `identity_waits_for_conversion` tells the keys whose identity
//    only the callbacks of the load can settle;
//  - sorted output: `mapping_key_less`;
//  - keys written where only text can stand (JSON object keys):
//    `scalar_key` and `append_scalar_key_text`;
//  - keys named in messages: `key_display_text`.
//
// The identity is a text built by one walk: equal texts exactly for keys that
// are the same. Collections and tags are framed with their sizes and every
// scalar text ends unambiguously, so a crafted string or tag cannot imitate
// the text of another key. Walks into collections go through the stack
// guard: alias copies nest far deeper than the decoder's nesting limit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "value/tag_conversions.hpp"
#include "value/value.hpp"

namespace ostrel {

// NaN keys. A NaN equals no other NaN, yet a dict finds a key by identity
// before equality, so one NaN object is one key however often it is used:
// `*n` twice (or an anchored `.nan` and its alias) is one key, two `.nan`
// written apart are two. Every reader makes one object of one node of the
// text, so a NaN is one key with the NaNs copied from its own node. A reader
// that can tell which node a NaN comes from numbers it: the number rides in
// the NaN's payload, so every copy of the value carries it.
inline constexpr std::uint64_t kMaxNanNumber = (std::uint64_t{1} << 51) - 1;
// A quiet NaN carrying `number` (1 to kMaxNanNumber), with the sign of `like`.
double numbered_nan(std::uint64_t number, double like = 0.0) noexcept;
// The number a NaN carries; 0 for a NaN without one and for any other double.
std::uint64_t nan_number(double value) noexcept;

// The identity text: numbers compare by value across kinds (1, 1.0, true; a
// big integer and an integral float of the same value), strings by bytes,
// timestamps as the datetime objects they become (aware ones by instant,
// naive ones and dates by their fields), sequences and mappings as the
// tuples they become (a mapping as the tuple of its pairs). A custom tag
// counts as the load converts it (value/tag_conversions.hpp): not at all
// when nothing converts it; under a tag a callback takes, as that tag and
// value (taken to be equal for equal values). Every NaN has one text, so
// that a key written twice is reported as a duplicate whatever it holds.
std::string key_fingerprint(const YamlValue& key, const TagConversions& tags = TagConversions());

// The identity text for merging: none for a key that equals nothing (a NaN
// without a number, or a value whose tag makes it an object equal only to
// itself); a numbered NaN equals the NaNs of its own number.
std::optional<std::string> merge_key_identity(const YamlValue& key, const TagConversions& tags = TagConversions());

// True when the key holds a value under a tag a callback of the load
// converts: which keys it equals is known only once the callback has run on
// it, so whoever decides which keys are one key before the callbacks run
// must leave that to the conversion.
bool identity_waits_for_conversion(const YamlValue& key, const TagConversions& tags);

// key_fingerprint of the string `text`, without a value to hold it (what
// lookups by key make once per key).
std::string string_key_fingerprint(std::string_view text);

// True when key `a` sorts before key `b`: across kinds null < bool < number <
// string/timestamp < collection/tagged. Deliberately not a strict weak
// ordering (big integers and integers compare through doubles, timestamps are
// equal to every string while strings are ordered among themselves): sort
// with a sort that tolerates that (stable_merge_sort of the writers).
bool mapping_key_less(const YamlValue& a, const YamlValue& b);

// The key with its tags peeled off; null for a collection.
const YamlValue* scalar_key(const YamlValue* key);

// Appends the text of a scalar key (not escaped for any output): strings as
// they are, numbers, booleans, null and timestamps as the writers spell them,
// a non-finite float as "null".
void append_scalar_key_text(std::string& out, const YamlValue& key);

// How a key is named in a message: a string as it is, anything else in the
// debug rendering.
std::string key_display_text(const YamlValue& key);

}  // namespace ostrel
