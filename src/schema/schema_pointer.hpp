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
#include <unordered_map>

#include "schema/mapping_key_index.hpp"
#include "value/value.hpp"

namespace ostrel {

// The target, or null when the reference does not resolve.
const YamlValue* resolve_schema_pointer(const YamlValue& root, std::string_view ref);

// The same walk, with mapping steps looked up through `index`.
const YamlValue* resolve_schema_pointer(const YamlValue& root, std::string_view ref, MappingKeyIndex& index);

// The targets of the references one validation follows: each `$ref` of the
// schema is resolved on its first use only (a reference inside `items` is
// followed once per item).
class ResolvedPointers {
public:
    ResolvedPointers() = default;
    ResolvedPointers(const ResolvedPointers&) = delete;
    ResolvedPointers& operator=(const ResolvedPointers&) = delete;

    // The target of `ref` (a String value of the schema rooted at `root`),
    // or null when it does not resolve.
    const YamlValue* resolve(const YamlValue& root, const YamlValue& ref, MappingKeyIndex& index);

private:
    // Keyed by the address of the `$ref` value: the schema outlives the
    // validation.
    std::unordered_map<const YamlValue*, const YamlValue*> targets_;
};

}  // namespace ostrel
