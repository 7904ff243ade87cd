// String-keyed lookup in the mappings of a schema (`properties`, the steps
// of a `$ref` pointer), as every keyword reads them: the value of the first
// pair whose key is that string.
//
// A schema is looked up once per instance key or per reference followed, so
// a linear scan of a mapping with thousands of names costs the product of
// the two sizes. Larger mappings are therefore indexed on their first lookup
// and the index is kept for the rest of the validation (the schema does not
// change while it runs); small ones are scanned, which is cheaper than a
// hash.
#pragma once

#include <string_view>
#include <unordered_map>

#include "common/hash.hpp"
#include "value/value.hpp"

namespace ostrel {

class MappingKeyIndex {
public:
    MappingKeyIndex() = default;
    MappingKeyIndex(const MappingKeyIndex&) = delete;
    MappingKeyIndex& operator=(const MappingKeyIndex&) = delete;

    // The value of the first pair of `mapping` (a Mapping) whose key is the
    // string `name`, or null.
    const YamlValue* find(const YamlValue& mapping, std::string_view name);

private:
    using Table = SeededMap<std::string_view, const YamlValue*>;
    const Table& table_of(const YamlValue& mapping);

    // Keyed by the mapping's address: the schema outlives the validation.
    std::unordered_map<const YamlValue*, Table> tables_;
};

}  // namespace ostrel
