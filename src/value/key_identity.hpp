// What makes two mapping keys the same key, and in which order keys go. Every
// consumer asks here, so a key has one identity per purpose across the
// library:
//  - the plain decoder's duplicate detection and merge keys: `key_fingerprint`,
//    the identity of the Python dict the decoded tree becomes (1, 1.0 and
//    true are one key; so are two aware timestamps of the same instant, and
//    a mapping key and the sequence of its pairs, which become the same
//    tuple), so that what is reported as a duplicate, and which key wins a
//    merge, is what the dict holds;
//  - schema validation of node trees: `write_value_key`, strict by kind (1,
//    1.0, true and "1" are four keys);
//  - sorted output: `mapping_key_less`;
//  - keys written where only text can stand (JSON object keys):
//    `scalar_key` and `append_scalar_key_text`;
//  - keys named in messages: `key_display_text`.
//
// The two identities are texts built by one walk: equal texts exactly for
// keys that are the same under that identity. Collections and tags are framed
// with their sizes and every scalar text ends unambiguously, so a crafted
// string or tag cannot imitate the text of another key. Walks into
// collections go through the stack guard: alias copies nest far deeper than
// the decoder's nesting limit.
#pragma once

#include <string>

#include "value/value.hpp"

namespace ostrel {

enum class KeyIdentity : std::uint8_t {
    Strict,  // equal kind and equal value (schema validation)
    Python,  // equal as the keys of the dict the plain decoder's tree becomes
};

// Appends the identity text of `key`.
void append_key_identity(std::string& out, const YamlValue& key, KeyIdentity identity);

// The Python identity: numbers compare by value across kinds (1, 1.0, true;
// a big integer and an integral float of the same value), strings by bytes,
// timestamps as the datetime objects they become (aware ones by instant,
// naive ones and dates by their fields), sequences and mappings as the
// tuples they become (a mapping as the tuple of its pairs). Every NaN is
// one key; tagged values differ from untagged ones and by tag.
std::string key_fingerprint(const YamlValue& key);

// key_fingerprint of the string `text`, without a value to hold it (what
// lookups by key make once per key).
std::string string_key_fingerprint(std::string_view text);

// Appends the strict identity ("2:1;" for the integer 1, "4:1;" for 1.0).
inline void write_value_key(std::string& out, const YamlValue& key) {
    append_key_identity(out, key, KeyIdentity::Strict);
}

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
