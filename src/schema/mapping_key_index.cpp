#include "schema/mapping_key_index.hpp"

namespace ostrel {

namespace {

// Up to this many pairs, a scan beats hashing the name.
constexpr std::size_t kScannedPairs = 8;

}  // namespace

const YamlValue* MappingKeyIndex::find(const YamlValue& mapping, std::string_view name) {
    const PairList& pairs = mapping.pairs();
    if (pairs.size() <= kScannedPairs) {
        for (const MappingPair& pair : pairs)
            if (pair.key.is(ValueKind::String) && pair.key.as_string().view() == name) return &pair.value;
        return nullptr;
    }
    const Table& table = table_of(mapping);
    const auto found = table.find(name);
    return found == table.end() ? nullptr : found->second;
}

// Out of line: the index is built in this frame, not in the validator's
// recursive one.
[[gnu::noinline]] const MappingKeyIndex::Table& MappingKeyIndex::table_of(const YamlValue& mapping) {
    auto [entry, added] = tables_.try_emplace(&mapping);
    Table& table = entry->second;
    if (added) {
        table.reserve(mapping.pairs().size());
        // try_emplace keeps the first pair of a repeated name.
        for (const MappingPair& pair : mapping.pairs())
            if (pair.key.is(ValueKind::String)) table.try_emplace(pair.key.as_string().view(), &pair.value);
    }
    return table;
}

}  // namespace ostrel
