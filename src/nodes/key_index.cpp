/*
 * Implements the per-mapping key index. read_mapping_key sorts each key into Value, NaN, Opaque or
 * Other, and gives Value keys a fingerprint. SlotList keeps the ascending slots that share one
 * key, holding a single slot inline. SlotTable maps key bytes to a SlotList by linear probing.
 * KeyIndex builds its alias, text and value parts lazily from the pairs and keeps them current
 * through appended, erased and renumber. key_index_of and existing_key_index keep the index in
 * MappingContent::key_index and discard it once its live count no longer equals the pairs' size.
 */
#include "nodes/key_index.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "common/hash.hpp"
#include "nodes/scalar_key.hpp"
#include "resolver/timestamp.hpp"
#include "value/key_identity.hpp"
#include "value/value.hpp"

namespace ostrel {

namespace {

// Gives the key's tag as a view into the node's own string, or none when the key is untagged, in
// the form resolve_scalar takes.
std::optional<std::string_view> tag_of(const YamlNode& node) {
    if (node.tag) return std::string_view(*node.tag);
    return std::nullopt;
}

// The plain value a resolved scalar becomes, for its fingerprint.
YamlValue value_of(ScalarValue&& scalar) {
    // BigInt and String texts are moved into the value rather than copied, since the scalar is
    // consumed.
    switch (scalar.kind) {
        case ScalarKind::Null: return YamlValue::null();
        case ScalarKind::Bool: return YamlValue::boolean(scalar.boolean);
        case ScalarKind::Int: return YamlValue::integer(scalar.integer);
        case ScalarKind::BigInt: return YamlValue::big_int(std::move(scalar.text));
        case ScalarKind::Float: return YamlValue::floating(scalar.floating);
        case ScalarKind::String: return YamlValue::string(std::move(scalar.text));
    }
    // Reached only for a kind value outside the enumerators; it keeps every path returning a
    // value.
    return YamlValue::null();
}

// Slots as the index keeps them: a mapping's pairs fit in 32 bits of slots.
std::uint32_t slot_number(std::size_t slot) noexcept { return static_cast<std::uint32_t>(slot); }

}  // namespace

// Keys without a scalar form come out Other. With timestamps on, an untagged plain key that parses
// as a timestamp comes out Opaque. A NaN comes out NaN, and anything else gets a fingerprint. For
// example, `1` and `0x1` both resolve to Int 1, so they share one fingerprint and one SlotList.
KeyReading read_mapping_key(const YamlNode& key, ResolverMode mode, bool timestamps) {
    const std::optional<ScalarKey> scalar = scalar_key(key);
    if (!scalar) return KeyReading{KeyReadingKind::Other, {}};
    const std::string_view text = scalar->text;
    // Read as a date, or as text when the datetime module refuses the date:
    // only the caller can tell.
    if (timestamps && scalar->style == ScalarStyle::Plain && !key.tag && parse_timestamp(text)) {
        return KeyReading{KeyReadingKind::Opaque, {}};
    }
    // Resolution uses the key's own style and tag, so the same text can read differently under
    // another style or tag.
    const ResolvedScalar resolved = resolve_scalar(mode, text, scalar->style, tag_of(key));
    YamlValue value;
    switch (resolved.kind) {
        // Null leaves `value` as default-constructed and goes on to key_fingerprint below with the
        // other values.
        case ResolvedKind::Null: break;
        case ResolvedKind::Bool: value = YamlValue::boolean(resolved.boolean); break;
        case ResolvedKind::Int: value = YamlValue::integer(resolved.integer); break;
        case ResolvedKind::Float:
            // NaN is settled before fingerprinting because it equals nothing. add_value only
            // counts it, so two NaN keys never share a list.
            if (std::isnan(resolved.floating)) return KeyReading{KeyReadingKind::NaN, {}};
            value = YamlValue::floating(resolved.floating);
            break;
        // Strings as the text itself, borrowed for the fingerprint; big
        // integers normalised as every reader sees them.
        case ResolvedKind::String: return KeyReading{KeyReadingKind::Value, string_key_fingerprint(text)};
        // A merge key is fingerprinted as the string "<<", so it is found by that string.
        case ResolvedKind::Merge: return KeyReading{KeyReadingKind::Value, string_key_fingerprint("<<")};
        case ResolvedKind::BigInt:
            // The big integer's text needs the owned resolution, so the key is resolved a second
            // time here.
            value = value_of(resolve_scalar_owned(mode, text, scalar->style, tag_of(key)));
            break;
    }
    return KeyReading{KeyReadingKind::Value, key_fingerprint(value)};
}

// ---- SlotList.

void KeyIndex::SlotList::insert(std::uint32_t slot) {
    // While `more_` is empty, the list holds zero or one slot inline in `one_`. The second insert
    // moves `one_` into `more_`, and from then on every slot lives there, sorted. Example:
    // inserting 7 sets one_=7. Inserting 3 next makes more_={7}; since 7 < 3 is false, lower_bound
    // gives {3,7}.
    if (more_.empty()) {
        if (count_ == 0) {
            one_ = slot;
            count_ = 1;
            return;
        }
        // From here size() reads more_.size(), so `count_` staying at 1 no longer matters.
        more_.reserve(2);
        more_.push_back(one_);
    }
    // Appends come last: the common case is a push.
    if (more_.back() < slot) {
        more_.push_back(slot);
    } else {
        more_.insert(std::lower_bound(more_.begin(), more_.end(), slot), slot);
    }
}

// A slot that is not held is ignored. When `more_` falls to one slot, the survivor returns to
// `one_` and the vector is released, so size() reads `count_` again.
void KeyIndex::SlotList::remove(std::uint32_t slot) {
    if (more_.empty()) {
        if (count_ == 1 && one_ == slot) count_ = 0;
        return;
    }
    auto found = std::lower_bound(more_.begin(), more_.end(), slot);
    if (found != more_.end() && *found == slot) more_.erase(found);
    if (more_.size() == 1) {
        one_ = more_.front();
        count_ = 1;
        more_ = {};
    }
}

// The inline slot is mapped only when count_ is 1, so the stale `one_` of an empty list is never
// used as an index into `to`.
void KeyIndex::SlotList::renumber(const std::vector<std::uint32_t>& to) noexcept {
    if (more_.empty()) {
        if (count_ == 1) one_ = to[one_];
        return;
    }
    for (std::uint32_t& slot : more_) slot = to[slot];
}

// ---- SlotTable.

std::size_t KeyIndex::SlotTable::probe(std::uint64_t hash, std::string_view key) const noexcept {
    // The bucket count is always a power of two (16, doubled), so the mask keeps the low hash
    // bits. The probe ends at an empty bucket or a matching entry, which at() guarantees by
    // keeping at most half the buckets used. The stored hash is compared first so that most
    // mismatches skip the string compare.
    const std::size_t mask = buckets_.size() - 1;
    for (std::size_t at = static_cast<std::size_t>(hash) & mask;; at = (at + 1) & mask) {
        const std::uint32_t held = buckets_[at];
        if (held == 0) return at;
        const Entry& entry = entries_[held - 1];
        if (entry.hash == hash && entry.key == key) return at;
    }
}

// Rebuilds every bucket from `entries_` with the same probing. Entry keys are all distinct, so
// only an empty bucket is sought and no key is compared.
void KeyIndex::SlotTable::grow(std::size_t buckets) {
    buckets_.assign(buckets, 0);
    const std::size_t mask = buckets - 1;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        std::size_t at = static_cast<std::size_t>(entries_[i].hash) & mask;
        while (buckets_[at] != 0) at = (at + 1) & mask;
        buckets_[at] = static_cast<std::uint32_t>(i + 1);
    }
}

// Only grows the buckets, never shrinks them. Example: keys=20 gives 16, then 32, then 64 (the
// loop stops once buckets reach at least 40), so 64 buckets.
void KeyIndex::SlotTable::reserve(std::size_t keys) {
    entries_.reserve(keys);
    std::size_t buckets = 16;
    while (buckets < keys * 2) buckets *= 2;
    if (buckets > buckets_.size()) grow(buckets);
}

// erase_if shifts the entries, which makes the indices stored in the buckets stale. Rehashing at
// the current size after it rebuilds them.
void KeyIndex::SlotTable::renumber(const std::vector<std::uint32_t>& to) {
    std::erase_if(entries_, [](const Entry& entry) { return entry.slots.empty(); });
    for (Entry& entry : entries_) entry.slots.renumber(to);
    if (!buckets_.empty()) grow(buckets_.size());
}

// probe needs at least one bucket, because it masks with size-1. An empty bucket array also means
// no key was ever added.
const KeyIndex::SlotList* KeyIndex::SlotTable::find(std::string_view key) const noexcept {
    if (buckets_.empty()) return nullptr;
    const std::uint32_t held = buckets_[probe(seeded_hash(key), key)];
    return held == 0 ? nullptr : &entries_[held - 1].slots;
}

KeyIndex::SlotList* KeyIndex::SlotTable::find(std::string_view key) noexcept {
    // The const lookup does the work; casting its result back is sound because `*this` is
    // non-const here.
    return const_cast<SlotList*>(std::as_const(*this).find(key));
}

KeyIndex::SlotList& KeyIndex::SlotTable::at(std::string_view key) {
    // At most half full.
    if ((entries_.size() + 1) * 2 > buckets_.size()) grow(std::max<std::size_t>(16, buckets_.size() * 2));
    const std::uint64_t hash = seeded_hash(key);
    const std::size_t bucket = probe(hash, key);
    if (buckets_[bucket] != 0) return entries_[buckets_[bucket] - 1].slots;
    // A push may reallocate `entries_`, which invalidates SlotList references returned earlier.
    entries_.push_back(Entry{hash, std::string(key), {}});
    buckets_[bucket] = static_cast<std::uint32_t>(entries_.size());
    return entries_.back().slots;
}

// ---- KeyIndex.

KeyIndex::KeyIndex(const NodePairs& pairs) noexcept : live_(pairs.size()) {}

void KeyIndex::find_alias_keys(const NodePairs& pairs) {
    // The slots are gathered in pair order, so the list comes out ascending. It is moved in whole
    // before the flag is set.
    std::vector<std::uint32_t> slots;
    for (auto at = pairs.begin(); at != pairs.end(); ++at) {
        if (at->key.is(NodeType::Alias)) slots.push_back(slot_number(at.slot()));
    }
    alias_keys_ = std::move(slots);
    has_alias_keys_ = true;
}

std::optional<std::size_t> KeyIndex::find_alias(const NodePairs& pairs, std::string_view name,
                                                std::uint32_t rank) const {
    // Walks from the last alias key backwards, reading each one's name from the pairs as they are
    // now. Example: aliases named `a` in slots 2, 5 and 9 with rank 1 give slot 5.
    for (std::size_t i = alias_keys_.size(); i-- > 0;) {
        if (pairs.in_slot(alias_keys_[i]).key.alias_name().view() != name) continue;
        if (rank == 0) return alias_keys_[i];
        --rank;
    }
    return std::nullopt;
}

std::uint32_t KeyIndex::alias_rank_of(const NodePairs& pairs, std::size_t slot, std::string_view name) const {
    std::uint32_t rank = 0;
    // The list is ascending, so the scan stops at the first alias key at or before `slot` and
    // counts only later ones. With `a` in slots 2, 5 and 9, slot 2 has rank 2.
    for (std::size_t i = alias_keys_.size(); i-- > 0 && alias_keys_[i] > slot;) {
        rank += pairs.in_slot(alias_keys_[i]).key.alias_name().view() == name;
    }
    return rank;
}

void KeyIndex::find_texts(const NodePairs& pairs) {
    by_text_.emplace();
    // The pair count bounds the number of distinct texts. Keys without a scalar form are left out.
    by_text_->reserve(pairs.size());
    for (auto at = pairs.begin(); at != pairs.end(); ++at) {
        if (const std::optional<ScalarKey> key = scalar_key(at->key)) by_text_->at(key->text).insert(slot_number(at.slot()));
    }
}

std::optional<std::size_t> KeyIndex::find_text(std::string_view text, std::uint32_t rank) const {
    if (!by_text_) return std::nullopt;
    const SlotList* slots = by_text_->find(text);
    // Rank counts from the last slot. Example: for the list {1,4,6}, rank 0 gives 6, rank 2 gives
    // 1, and rank 3 gives none. It also gives none when the text part was never built.
    if (!slots || rank >= slots->size()) return std::nullopt;
    return (*slots)[slots->size() - 1 - rank];
}

std::uint32_t KeyIndex::rank_of(std::size_t slot, std::string_view text) const {
    if (!by_text_) return 0;
    const SlotList* slots = by_text_->find(text);
    if (!slots) return 0;
    std::uint32_t rank = 0;
    // Counts the held slots above `slot`; the list is ascending.
    for (std::size_t i = slots->size(); i-- > 0 && (*slots)[i] > slot;) ++rank;
    return rank;
}

void KeyIndex::with_values(const NodePairs& pairs, ResolverMode mode, bool timestamps) {
    // The alias list comes first, since a lookup by value compares alias keys itself. A part built
    // for other settings is replaced whole by the emplace below.
    with_alias_keys(pairs);
    if (has_values(mode, timestamps)) return;
    values_.emplace(ValuePart{mode, timestamps, {}, 0, {}, 0, 0});
    values_->slots.reserve(pairs.size());
    for (auto at = pairs.begin(); at != pairs.end(); ++at) add_value(at->key, slot_number(at.slot()));
}

// `keys` grows only when a fingerprint gets its first slot, so `1` and `0x1` count once. Opaque
// slots are inserted in place to keep that list ascending.
void KeyIndex::add_value(const YamlNode& key, std::uint32_t slot) {
    ValuePart& part = *values_;
    KeyReading reading = read_mapping_key(key, part.mode, part.timestamps);
    switch (reading.kind) {
        case KeyReadingKind::Value: {
            SlotList& slots = part.slots.at(reading.fingerprint);
            if (slots.empty()) ++part.keys;
            slots.insert(slot);
            break;
        }
        case KeyReadingKind::Opaque:
            part.opaque.insert(std::lower_bound(part.opaque.begin(), part.opaque.end(), slot), slot);
            break;
        case KeyReadingKind::NaN: ++part.nan; break;
        case KeyReadingKind::Other: ++part.other; break;
    }
}

// The key is read under the part's own settings, as add_value read it, so it reaches the same
// list. A fingerprint without slots is left alone.
void KeyIndex::remove_value(const YamlNode& key, std::uint32_t slot) {
    ValuePart& part = *values_;
    KeyReading reading = read_mapping_key(key, part.mode, part.timestamps);
    switch (reading.kind) {
        case KeyReadingKind::Value: {
            SlotList* slots = part.slots.find(reading.fingerprint);
            if (!slots || slots->empty()) break;
            slots->remove(slot);
            if (slots->empty()) --part.keys;
            break;
        }
        case KeyReadingKind::Opaque: {
            auto found = std::lower_bound(part.opaque.begin(), part.opaque.end(), slot);
            if (found != part.opaque.end() && *found == slot) part.opaque.erase(found);
            break;
        }
        case KeyReadingKind::NaN: --part.nan; break;
        case KeyReadingKind::Other: --part.other; break;
    }
}

std::vector<std::size_t> KeyIndex::slots_of(std::string_view fingerprint) const {
    std::vector<std::size_t> found;
    if (!values_) return found;
    const SlotList* slots = values_->slots.find(fingerprint);
    if (!slots) return found;
    found.reserve(slots->size());
    for (std::size_t i = 0; i < slots->size(); ++i) found.push_back((*slots)[i]);
    return found;
}

std::optional<std::size_t> KeyIndex::last_of(std::string_view fingerprint) const {
    if (!values_) return std::nullopt;
    const SlotList* slots = values_->slots.find(fingerprint);
    if (!slots || slots->empty()) return std::nullopt;
    // back() is the highest slot, that of the last pair with this key.
    return slots->back();
}

std::vector<std::size_t> KeyIndex::opaque_slots() const {
    if (!values_) return {};
    return std::vector<std::size_t>(values_->opaque.begin(), values_->opaque.end());
}

std::optional<std::size_t> KeyIndex::distinct_keys() const noexcept {
    // Example: keys `1`, `0x1` and `a` plus two NaN keys give 2 + 2 = 4.
    if (!values_ || !values_->opaque.empty() || values_->other != 0) return std::nullopt;
    // Each NaN is a new float object: a dict holds every one of them.
    return values_->keys + values_->nan;
}

// Only the parts already built are updated; parts not yet built are later built from all the
// pairs. The new slot is the highest, so pushing keeps `alias_keys_` ascending. `live_` must grow
// here for existing_key_index to keep the index.
void KeyIndex::appended(const NodePairs& pairs) {
    const YamlNode& key = pairs.back().key;
    const std::uint32_t slot = slot_number(std::prev(pairs.end()).slot());
    if (const std::optional<ScalarKey> text = scalar_key(key); by_text_ && text) by_text_->at(text->text).insert(slot);
    if (values_) add_value(key, slot);
    if (has_alias_keys_ && key.is(NodeType::Alias)) alias_keys_.push_back(slot);
    ++live_;
}

// `key` must be the erased pair's key node, since each part finds the slot by reading that key
// again.
void KeyIndex::erased(std::size_t slot, const YamlNode& key) {
    const std::uint32_t number = slot_number(slot);
    if (const std::optional<ScalarKey> text = scalar_key(key); by_text_ && text) {
        if (SlotList* slots = by_text_->find(text->text)) slots->remove(number);
    }
    if (values_) remove_value(key, number);
    if (has_alias_keys_ && key.is(NodeType::Alias)) {
        auto found = std::lower_bound(alias_keys_.begin(), alias_keys_.end(), number);
        if (found != alias_keys_.end() && *found == number) alias_keys_.erase(found);
    }
    --live_;
}

void KeyIndex::renumber(const NodePairs& pairs) {
    // Live pairs get their positions in order. Example: live slots 0, 3 and 7 map to 0, 1 and 2.
    // Slots of holes stay 0, and lists emptied by erasures are dropped before mapping.
    std::vector<std::uint32_t> to(pairs.slot_count(), 0);
    std::uint32_t position = 0;
    for (auto at = pairs.begin(); at != pairs.end(); ++at) to[at.slot()] = position++;
    if (by_text_) by_text_->renumber(to);
    for (std::uint32_t& slot : alias_keys_) slot = to[slot];
    if (values_) {
        values_->slots.renumber(to);
        for (std::uint32_t& slot : values_->opaque) slot = to[slot];
    }
}

// ---- The index of a mapping node.

void KeyIndexHolder::reset(KeyIndex* index) noexcept {
    // Installs the new index and deletes the one it replaces.
    delete std::exchange(index_, index);
}

// Anything other than a Mapping gives nullptr. A size mismatch means an edit skipped appended or
// erased, so the index is discarded rather than trusted.
KeyIndex* existing_key_index(const YamlNode& mapping) noexcept {
    const auto* content = std::get_if<MappingContent>(&mapping.kind);
    if (!content) return nullptr;
    KeyIndex* index = content->key_index.get();
    // Pairs that came or went without telling the index: it no longer fits.
    if (index && index->size() != content->pairs.size()) {
        content->key_index.reset();
        return nullptr;
    }
    return index;
}

KeyIndex* key_index_of(const YamlNode& mapping) noexcept {
    if (KeyIndex* index = existing_key_index(mapping)) return index;
    const auto* content = std::get_if<MappingContent>(&mapping.kind);
    // Example: a mapping of 15 pairs gets nullptr, while one of 16 gets an index with no part
    // built yet.
    if (!content || content->pairs.size() < kKeyIndexMinPairs) return nullptr;
    // If allocation fails, the index is nullptr; it is stored as none and returned that way.
    KeyIndex* index = new (std::nothrow) KeyIndex(content->pairs);
    content->key_index.reset(index);
    return index;  // none: the caller scans
}

void drop_key_index(const YamlNode& mapping) noexcept {
    if (const auto* content = std::get_if<MappingContent>(&mapping.kind)) content->key_index.reset();
}

}  // namespace ostrel
