#include "decode/merge_keys.hpp"

#include <algorithm>
#include <utility>

#include "common/hash.hpp"
#include "common/limits.hpp"
#include "common/stack_guard.hpp"
#include "value/key_identity.hpp"

namespace ostrel {
namespace {

constexpr std::string_view kPlainMergeKey = "<<";

YamlValue plain_merge_key() { return YamlValue::string(Text::borrow(kPlainMergeKey)); }

bool is_collection_or_tagged(const YamlValue& v) noexcept {
    return v.is(ValueKind::Sequence) || v.is(ValueKind::Mapping) || v.is(ValueKind::Tagged);
}

void add_saturating(std::uint32_t& total, std::uint32_t count) {
    total = total + count < count ? UINT32_MAX : total + count;
}

// What merging one pair costs: the nodes of its key (whose text is built
// again at every mapping it is merged into).
std::uint32_t merge_cost(const MappingPair& pair) {
    return is_collection_or_tagged(pair.key) ? count_value_nodes(pair.key) : 1;
}

// Adds a rest (what a "<<" could not merge) to the mapping's one "<<" pair;
// a new list is made in `arena` (the mapping's).
void extend_rest(YamlValue& target, YamlValue&& rest, Arena* arena) {
    if (!target.is(ValueKind::Sequence)) {
        YamlValue only = std::move(target);
        target = YamlValue::sequence(ItemList(arena));
        target.items().push_back(std::move(only));
    }
    if (rest.is(ValueKind::Sequence)) {
        for (YamlValue& item : rest.items()) target.items().push_back(std::move(item));
    } else {
        target.items().push_back(std::move(rest));
    }
}

}  // namespace

std::pair<std::size_t, bool> MergeKeyIndex::try_emplace(std::string&& text, std::size_t position) {
    if (2 * (entries_.size() + 1) > slots_.size()) rehash(slots_.empty() ? 16 : 2 * slots_.size());
    const std::uint64_t hash = seeded_hash(text);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
        if (slots_[slot] == 0) {
            entries_.push_back(Entry{std::move(text), hash, position});
            slots_[slot] = static_cast<std::uint32_t>(entries_.size());
            return {position, true};
        }
        const Entry& entry = entries_[slots_[slot] - 1];
        if (entry.hash == hash && entry.text == text) return {entry.position, false};
    }
}

void MergeKeyIndex::reserve(std::size_t count) {
    entries_.reserve(count);
    std::size_t wanted = 16;
    while (wanted < 2 * (count + 1)) wanted *= 2;
    if (wanted > slots_.size()) rehash(wanted);
}

void MergeKeyIndex::clear() noexcept {
    entries_.clear();
    std::fill(slots_.begin(), slots_.end(), 0);
}

void MergeKeyIndex::rehash(std::size_t slot_count) {
    slots_.assign(slot_count, 0);
    const std::size_t mask = slot_count - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        std::size_t slot = static_cast<std::size_t>(entries_[i].hash) & mask;
        while (slots_[slot] != 0) slot = (slot + 1) & mask;
        slots_[slot] = static_cast<std::uint32_t>(i + 1);
    }
}

std::uint32_t merge_mapping_pairs(PairList& pairs, const TagConversions& tags) {
    if (merge_waits_for_conversion(pairs, tags)) return 0;
    Arena* arena = pairs.arena();
    PairList input = std::move(pairs);
    // No storage yet: the first source may lend its own (see below).
    PairList output(arena);
    MergeKeyIndex index;
    constexpr std::size_t kNoRestPair = SIZE_MAX;
    std::size_t rest_pair = kNoRestPair;  // the plain "<<" pair holding what could not merge
    const std::string plain_key_text = key_fingerprint(plain_merge_key());
    std::uint32_t merged = 0;
    for (std::size_t i = 0; i < input.size(); ++i) {
        MappingPair& pair = input[i];
        if (is_merge_key(pair.key)) {
            std::optional<YamlValue> rest = normalize_merge_source(std::move(pair.value), output, index, merged, tags);
            // Room for the pairs still to come, in one step.
            output.reserve(output.size() + (input.size() - i));
            if (!rest) continue;
            if (rest_pair != kNoRestPair) {
                extend_rest(output[rest_pair].value, std::move(*rest), arena);
            } else if (index.try_emplace(std::string(plain_key_text), output.size()).second) {
                // Otherwise a quoted "<<" key came earlier and keeps its value.
                rest_pair = output.size();
                output.push_back(MappingPair{plain_merge_key(), std::move(*rest)});
            }
            continue;
        }
        std::optional<std::string> identity = merge_key_identity(pair.key, tags);
        if (!identity) {
            output.push_back(std::move(pair));  // equal to no other key
            continue;
        }
        auto [position, added] = index.try_emplace(std::move(*identity), output.size());
        if (added) {
            output.push_back(std::move(pair));
        } else {
            // The key was written (or merged) before: it keeps its position
            // and takes this value.
            output[position].value = std::move(pair.value);
            if (rest_pair == position) rest_pair = kNoRestPair;
        }
    }
    pairs = std::move(output);
    return merged;
}

namespace {

// Whether what a "<<" value merges is known only once a callback has run: it
// is (or a source inside it is) under a tag a callback converts, or a
// mapping with a key that holds one or whose own merge waits (its markers
// are still keys).
bool source_waits_for_conversion(const YamlValue& source, const TagConversions& tags) {
    switch (source.kind()) {
        case ValueKind::Mapping:
            for (const MappingPair& pair : source.pairs()) {
                if (is_merge_key(pair.key) || identity_waits_for_conversion(pair.key, tags)) return true;
            }
            return false;
        case ValueKind::Sequence:
            return with_stack_guard([&] {
                for (const YamlValue& element : source.items()) {
                    if (source_waits_for_conversion(element, tags)) return true;
                }
                return false;
            });
        case ValueKind::Tagged: {
            const TagEffect effect = tags.effect_of(source.tagged().tag.view());
            if (effect == TagEffect::Converted) return true;
            if (effect == TagEffect::Unique) return false;
            return with_stack_guard([&] { return source_waits_for_conversion(*source.tagged().value, tags); });
        }
        default: return false;
    }
}

bool resolve_level(YamlValue& value, std::uint32_t& charged, const TagConversions& tags) {
    switch (value.kind()) {
        case ValueKind::Tagged:
            if (is_merge_key(value)) {
                value = plain_merge_key();  // "<<" where no key can be
                return true;
            }
            return resolve_merge_keys(*value.tagged().value, charged, tags);
        case ValueKind::Sequence:
            for (YamlValue& item : value.items())
                if (!resolve_merge_keys(item, charged, tags)) return false;
            return true;
        case ValueKind::Mapping: {
            bool has_merge = false;
            for (MappingPair& pair : value.pairs()) {
                if (is_merge_key(pair.key)) {
                    has_merge = true;
                } else {
                    restore_plain_merge_keys(pair.key);
                }
                // Sources are resolved before they are merged.
                if (!resolve_merge_keys(pair.value, charged, tags)) return false;
            }
            // One mapping's merge costs at most what its resolved sources
            // were charged: checking after it keeps the work bounded.
            if (has_merge) add_saturating(charged, merge_mapping_pairs(value.pairs(), tags));
            return charged <= kAliasNodeBudget;
        }
        default: return true;
    }
}

void restore_markers(YamlValue& value, bool keep_waiting);

// Turns the merge markers at and below `value` back into the string "<<";
// with `keep_waiting`, the markers that stand as keys stay: their mappings
// wait for the conversion (markers inside keys never merge).
void restore_level(YamlValue& value, bool keep_waiting) {
    switch (value.kind()) {
        case ValueKind::Tagged:
            if (is_merge_key(value)) {
                value = plain_merge_key();
            } else {
                restore_markers(*value.tagged().value, keep_waiting);
            }
            return;
        case ValueKind::Sequence:
            for (YamlValue& item : value.items()) restore_markers(item, keep_waiting);
            return;
        case ValueKind::Mapping:
            for (MappingPair& pair : value.pairs()) {
                if (!keep_waiting || !is_merge_key(pair.key)) restore_markers(pair.key, false);
                restore_markers(pair.value, keep_waiting);
            }
            return;
        default: return;
    }
}

void restore_markers(YamlValue& value, bool keep_waiting) {
    if (is_collection_or_tagged(value)) with_stack_guard([&] { restore_level(value, keep_waiting); });
}

}  // namespace

YamlValue make_merge_key(Arena* arena) {
    if (arena) return YamlValue::tagged(*arena, Text::borrow(kMergeTag), plain_merge_key());
    return YamlValue::tagged(Text::borrow(kMergeTag), plain_merge_key());
}

bool is_merge_key(const YamlValue& value) noexcept {
    return value.is(ValueKind::Tagged) && value.tagged().tag.view() == kMergeTag;
}

bool resolve_merge_keys(YamlValue& value, std::uint32_t& charged, const TagConversions& tags) {
    if (!is_collection_or_tagged(value)) return true;
    return with_stack_guard([&] { return resolve_level(value, charged, tags); });
}

void restore_plain_merge_keys(YamlValue& value) { restore_markers(value, false); }

void restore_unmerged_merge_keys(YamlValue& value) { restore_markers(value, true); }

bool merge_waits_for_conversion(const PairList& pairs, const TagConversions& tags) {
    if (!tags.converts_any()) return false;
    for (const MappingPair& pair : pairs) {
        if (is_merge_key(pair.key) ? source_waits_for_conversion(pair.value, tags)
                                   : identity_waits_for_conversion(pair.key, tags))
            return true;
    }
    return false;
}

std::optional<YamlValue> normalize_merge_source(YamlValue&& source, PairList& output, MergeKeyIndex& index,
                                                std::uint32_t& merged, const TagConversions& tags) {
    switch (source.kind()) {
        case ValueKind::Null: return std::nullopt;
        case ValueKind::Mapping: {
            PairList& source_pairs = source.pairs();
            if (output.empty() && source_pairs.arena() == output.arena()) {
                // The first pairs of the output (so the index is empty too):
                // unless a key repeats, the source's list is the output as
                // it stands, and lends it its storage.
                index.reserve(source_pairs.size());
                bool repeats = false;
                for (std::size_t i = 0; i < source_pairs.size() && !repeats; ++i) {
                    if (auto identity = merge_key_identity(source_pairs[i].key, tags))
                        repeats = !index.try_emplace(std::move(*identity), i).second;
                }
                if (!repeats) {
                    for (const MappingPair& pair : source_pairs) add_saturating(merged, merge_cost(pair));
                    output = std::move(source_pairs);
                    return std::nullopt;
                }
                index.clear();
            }
            // Collapse the source's own repeated keys first (last value, first
            // position), then add the keys the target does not have yet.
            MergeKeyIndex own;
            std::vector<std::pair<std::optional<std::string>, MappingPair>> collapsed;
            collapsed.reserve(source_pairs.size());
            for (MappingPair& pair : source_pairs) {
                std::optional<std::string> identity = merge_key_identity(pair.key, tags);
                if (identity) {
                    auto [position, added] = own.try_emplace(std::string(*identity), collapsed.size());
                    if (!added) {
                        collapsed[position].second.value = std::move(pair.value);
                        continue;
                    }
                }
                collapsed.emplace_back(std::move(identity), std::move(pair));
            }
            output.reserve(output.size() + collapsed.size());
            for (auto& [identity, pair] : collapsed) {
                if (identity && !index.try_emplace(std::move(*identity), output.size()).second) continue;
                add_saturating(merged, merge_cost(pair));
                output.push_back(std::move(pair));
            }
            return std::nullopt;
        }
        case ValueKind::Sequence:
            return with_stack_guard([&]() -> std::optional<YamlValue> {
                ItemList rests(output.arena());
                for (YamlValue& element : source.items()) {
                    if (auto rest = normalize_merge_source(std::move(element), output, index, merged, tags))
                        rests.push_back(std::move(*rest));
                }
                if (rests.empty()) return std::nullopt;
                return YamlValue::sequence(std::move(rests));
            });
        case ValueKind::Tagged:
            // Under a tag the load drops, the content is what merges (under
            // one a callback converts, the merge waited for the conversion).
            if (tags.effect_of(source.tagged().tag.view()) == TagEffect::Dropped) {
                const ValueKind inner = source.tagged().value->kind();
                if (inner == ValueKind::Mapping || inner == ValueKind::Sequence) {
                    return with_stack_guard([&] {
                        return normalize_merge_source(std::move(*source.tagged().value), output, index, merged, tags);
                    });
                }
            }
            return std::move(source);
        default: return std::move(source);
    }
}

}  // namespace ostrel
