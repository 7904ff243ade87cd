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
//    the same;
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

#include <optional>
#include <string>

#include "value/tag_conversions.hpp"
#include "value/value.hpp"

namespace ostrel {

// Appends the identity text of `key` under the load's tag conversions; sets
// `equals_nothing` when the key equals no other key in a dict, not even one
// of the same text: it holds a NaN (every float('nan') object is a key of its
// own), or a value whose tag makes it an object equal only to itself.
void append_key_identity(std::string& out, const YamlValue& key, const TagConversions& tags, bool& equals_nothing);

// The identity text: numbers compare by value across kinds (1, 1.0, true; a
// big integer and an integral float of the same value), strings by bytes,
// timestamps as the datetime objects they become (aware ones by instant,
// naive ones and dates by their fields), sequences and mappings as the
// tuples they become (a mapping as the tuple of its pairs). A custom tag
// counts as the load converts it (value/tag_conversions.hpp): not at all
// when nothing converts it. Every NaN has one text, so that a key written
// twice is reported as a duplicate whatever it holds.
std::string key_fingerprint(const YamlValue& key, const TagConversions& tags = TagConversions());

// The identity text for merging: none for a key that equals nothing.
std::optional<std::string> merge_key_identity(const YamlValue& key, const TagConversions& tags = TagConversions());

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
