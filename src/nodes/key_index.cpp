#include "nodes/key_index.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "resolver/timestamp.hpp"
#include "value/key_identity.hpp"
#include "value/value.hpp"

namespace ostrel {

namespace {

std::optional<std::string_view> tag_of(const YamlNode& node) {
    if (node.tag) return std::string_view(*node.tag);
    return std::nullopt;
}

// The plain value a resolved scalar becomes, for its fingerprint.
YamlValue value_of(ScalarValue&& scalar) {
    switch (scalar.kind) {
        case ScalarKind::Null: return YamlValue::null();
        case ScalarKind::Bool: return YamlValue::boolean(scalar.boolean);
        case ScalarKind::Int: return YamlValue::integer(scalar.integer);
        case ScalarKind::BigInt: return YamlValue::big_int(std::move(scalar.text));
        case ScalarKind::Float: return YamlValue::floating(scalar.floating);
        case ScalarKind::String: return YamlValue::string(std::move(scalar.text));
    }
    return YamlValue::null();
}

std::string_view text_of(const YamlNode& key) { return key.scalar().text.view(); }

}  // namespace

KeyReading read_mapping_key(const YamlNode& key, ResolverMode mode, bool timestamps) {
    if (!key.is(NodeType::Scalar)) return KeyReading{KeyReadingKind::Other, {}};
    const ScalarContent& scalar = key.scalar();
    // Read as a date, or as text when the datetime module refuses the date:
    // only the caller can tell.
    if (timestamps && scalar.style == ScalarStyle::Plain && !key.tag && parse_timestamp(scalar.text.view())) {
        return KeyReading{KeyReadingKind::Opaque, {}};
    }
    ScalarValue resolved = resolve_scalar_owned(mode, scalar.text.view(), scalar.style, tag_of(key));
    if (resolved.kind == ScalarKind::Float && std::isnan(resolved.floating)) {
        return KeyReading{KeyReadingKind::NaN, {}};
    }
    return KeyReading{KeyReadingKind::Value, key_fingerprint(value_of(std::move(resolved)))};
}

// ---- LiveSlots.

void KeyIndex::LiveSlots::push(bool live) {
    const std::size_t at = tree_.size();
    const std::size_t low = at & (~at + 1);
    tree_.push_back(static_cast<std::uint32_t>(live) + prefix(at - 1) - prefix(at - low));
}

void KeyIndex::LiveSlots::remove(std::uint32_t slot) {
    for (std::size_t at = static_cast<std::size_t>(slot) + 1; at < tree_.size(); at += at & (~at + 1)) --tree_[at];
}

std::uint32_t KeyIndex::LiveSlots::prefix(std::size_t end) const noexcept {
    std::uint32_t sum = 0;
    for (std::size_t at = end; at > 0; at -= at & (~at + 1)) sum += tree_[at];
    return sum;
}

std::uint32_t KeyIndex::LiveSlots::before(std::uint32_t slot) const noexcept { return prefix(slot); }

std::uint32_t KeyIndex::LiveSlots::slot_at(std::uint32_t position) const noexcept {
    // The longest run of slots from the start holding at most `position`
    // live ones ends just before the slot sought.
    const std::size_t count = tree_.size() - 1;
    std::size_t step = 1;
    while (step * 2 <= count) step *= 2;
    std::size_t at = 0;
    std::uint32_t left = position;
    for (; step > 0; step /= 2) {
        if (at + step <= count && tree_[at + step] <= left) {
            at += step;
            left -= tree_[at];
        }
    }
    return static_cast<std::uint32_t>(at);
}

// ---- KeyIndex.

KeyIndex::KeyIndex(const NodePairs& pairs) {
    by_text_.reserve(pairs.size());
    for (const NodePair& pair : pairs) appended(pair.key);
}

void KeyIndex::insert_slot(std::vector<std::uint32_t>& slots, std::uint32_t slot) {
    // Appends come last: the common case is a push.
    if (slots.empty() || slots.back() < slot) {
        slots.push_back(slot);
        return;
    }
    slots.insert(std::lower_bound(slots.begin(), slots.end(), slot), slot);
}

void KeyIndex::remove_slot(std::vector<std::uint32_t>& slots, std::uint32_t slot) {
    auto found = std::lower_bound(slots.begin(), slots.end(), slot);
    if (found != slots.end() && *found == slot) slots.erase(found);
}

std::optional<std::size_t> KeyIndex::find_text(std::string_view text, std::uint32_t rank) const {
    auto found = by_text_.find(text);
    if (found == by_text_.end() || rank >= found->second.size()) return std::nullopt;
    const std::vector<std::uint32_t>& slots = found->second;
    return position_of(slots[slots.size() - 1 - rank]);
}

std::uint32_t KeyIndex::rank_of(std::size_t position, std::string_view text) const {
    auto found = by_text_.find(text);
    if (found == by_text_.end()) return 0;
    const std::vector<std::uint32_t>& slots = found->second;
    const std::uint32_t slot = slots_.slot_at(static_cast<std::uint32_t>(position));
    auto at = std::upper_bound(slots.begin(), slots.end(), slot);
    return static_cast<std::uint32_t>(slots.end() - at);
}

void KeyIndex::with_values(const NodePairs& pairs, ResolverMode mode, bool timestamps) {
    if (has_values(mode, timestamps)) return;
    values_.emplace(ValuePart{mode, timestamps, {}, {}, 0, 0});
    values_->slots.reserve(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        add_value(pairs[i].key, slots_.slot_at(static_cast<std::uint32_t>(i)));
    }
}

void KeyIndex::add_value(const YamlNode& key, std::uint32_t slot) {
    ValuePart& part = *values_;
    KeyReading reading = read_mapping_key(key, part.mode, part.timestamps);
    switch (reading.kind) {
        case KeyReadingKind::Value: insert_slot(part.slots[std::move(reading.fingerprint)], slot); break;
        case KeyReadingKind::Opaque: insert_slot(part.opaque, slot); break;
        case KeyReadingKind::NaN: ++part.nan; break;
        case KeyReadingKind::Other: ++part.other; break;
    }
}

void KeyIndex::remove_value(const YamlNode& key, std::uint32_t slot) {
    ValuePart& part = *values_;
    KeyReading reading = read_mapping_key(key, part.mode, part.timestamps);
    switch (reading.kind) {
        case KeyReadingKind::Value: {
            auto found = part.slots.find(reading.fingerprint);
            if (found == part.slots.end()) break;
            remove_slot(found->second, slot);
            if (found->second.empty()) part.slots.erase(found);
            break;
        }
        case KeyReadingKind::Opaque: remove_slot(part.opaque, slot); break;
        case KeyReadingKind::NaN: --part.nan; break;
        case KeyReadingKind::Other: --part.other; break;
    }
}

std::vector<std::size_t> KeyIndex::positions_of(std::string_view fingerprint) const {
    std::vector<std::size_t> positions;
    if (!values_) return positions;
    auto found = values_->slots.find(fingerprint);
    if (found == values_->slots.end()) return positions;
    positions.reserve(found->second.size());
    for (std::uint32_t slot : found->second) positions.push_back(position_of(slot));
    return positions;
}

std::optional<std::size_t> KeyIndex::last_of(std::string_view fingerprint) const {
    if (!values_) return std::nullopt;
    auto found = values_->slots.find(fingerprint);
    if (found == values_->slots.end() || found->second.empty()) return std::nullopt;
    return position_of(found->second.back());
}

std::vector<std::size_t> KeyIndex::opaque_positions() const {
    std::vector<std::size_t> positions;
    if (!values_) return positions;
    positions.reserve(values_->opaque.size());
    for (std::uint32_t slot : values_->opaque) positions.push_back(position_of(slot));
    return positions;
}

std::optional<std::size_t> KeyIndex::distinct_keys() const noexcept {
    if (!values_ || !values_->opaque.empty() || values_->other != 0) return std::nullopt;
    // Each NaN is a new float object: a dict holds every one of them.
    return values_->slots.size() + values_->nan;
}

void KeyIndex::appended(const YamlNode& key) {
    const std::uint32_t slot = next_slot_++;
    slots_.push(true);
    ++live_;
    if (key.is(NodeType::Scalar)) insert_slot(by_text_[std::string(text_of(key))], slot);
    if (values_) add_value(key, slot);
}

void KeyIndex::erased(std::size_t position, const YamlNode& key) {
    const std::uint32_t slot = slots_.slot_at(static_cast<std::uint32_t>(position));
    if (key.is(NodeType::Scalar)) {
        auto found = by_text_.find(text_of(key));
        if (found != by_text_.end()) {
            remove_slot(found->second, slot);
            if (found->second.empty()) by_text_.erase(found);
        }
    }
    if (values_) remove_value(key, slot);
    slots_.remove(slot);
    --live_;
}

// ---- The index of a mapping node.

void KeyIndexHolder::reset(KeyIndex* index) noexcept {
    delete std::exchange(index_, index);
}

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
    if (!content || content->pairs.size() < kKeyIndexMinPairs) return nullptr;
    try {
        content->key_index.reset(new KeyIndex(content->pairs));
    } catch (const std::bad_alloc&) {
        return nullptr;  // the caller scans
    }
    return content->key_index.get();
}

void drop_key_index(const YamlNode& mapping) noexcept {
    if (const auto* content = std::get_if<MappingContent>(&mapping.kind)) content->key_index.reset();
}

}  // namespace ostrel
