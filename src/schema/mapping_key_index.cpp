#include "schema/mapping_key_index.hpp"

namespace ostrel {

namespace {

// Up to this many pairs, a scan beats any bookkeeping.
constexpr std::size_t kScannedPairs = 8;
// Indexing a pair (hashing its name, allocating its entry) costs about as
// much as comparing this many names.
constexpr std::size_t kIndexCostInCompares = 4;

}  // namespace

const YamlValue* MappingKeyIndex::find(const YamlValue& mapping, std::string_view name) {
    const PairList& pairs = mapping.pairs();
    Entry* entry = nullptr;
    if (pairs.size() > kScannedPairs) {
        entry = &entries_[&mapping];
        if (!entry->table && entry->scanned >= pairs.size() * kIndexCostInCompares) build(*entry, mapping);
        if (entry->table) {
            const auto found = entry->table->find(name);
            return found == entry->table->end() ? nullptr : found->second;
        }
    }
    std::size_t compared = 0;
    const YamlValue* value = nullptr;
    for (const MappingPair& pair : pairs) {
        ++compared;
        if (pair.key.is(ValueKind::String) && pair.key.as_string().view() == name) {
            value = &pair.value;
            break;
        }
    }
    if (entry) entry->scanned += compared;
    return value;
}

// Out of line: the index is built in this frame, not in the validator's
// recursive one.
[[gnu::noinline]] void MappingKeyIndex::build(Entry& entry, const YamlValue& mapping) {
    entry.table = std::make_unique<Table>();
    entry.table->reserve(mapping.pairs().size());
    // try_emplace keeps the first pair of a repeated name.
    for (const MappingPair& pair : mapping.pairs())
        if (pair.key.is(ValueKind::String)) entry.table->try_emplace(pair.key.as_string().view(), &pair.value);
}

}  // namespace ostrel
