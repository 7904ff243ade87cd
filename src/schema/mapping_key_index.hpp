// String-keyed lookup in the mappings of a schema (`properties`, the steps
// of a `$ref` pointer), as every keyword reads them: the value of the first
// pair whose key is that string.
//
// A schema is looked up once per instance key or per reference followed, so
// a linear scan of a mapping with thousands of names costs the product of
// the two sizes. A mapping is therefore scanned only until the scans have
// cost about as much as indexing it: then it is indexed, and the index is
// kept for the rest of the validation (the schema does not change while it
// runs). Lookups cost at most about twice what the better of the two would
// have, and a validation that looks up a few names in a large mapping (a
// document using a few of many definitions) indexes nothing.
#pragma once

#include <cstddef>
#include <memory>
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
    struct Entry {
        std::size_t scanned = 0;  // pairs compared by the scans so far
        std::unique_ptr<Table> table;
    };
    static void build(Entry& entry, const YamlValue& mapping);

    // Keyed by the mapping's address: the schema outlives the validation.
    std::unordered_map<const YamlValue*, Entry> entries_;
};

}  // namespace ostrel
