/*
 * Maps a schema mapping to a fixed table of its keyword values and caches those tables by mapping
 * address for one validation. find_keywords scans the pairs once and matches each String key
 * against the constant name list. KeywordCache::of probes an open-addressing table of addresses
 * and falls through to add on a miss; add builds the table and records it in a slot. Tables live
 * in fixed arrays of kChunk entries that are never reallocated, so a reference handed out earlier
 * survives later additions and growth of the slot array.
 */
#include "schema/schema_keywords.hpp"

#include <optional>
#include <string_view>

namespace ostrel {

namespace {

struct KeywordName {
    std::string_view name;
    Keyword keyword;
};

constexpr KeywordName kKeywordNames[] = {
    {"$ref", Keyword::Ref},
    {"type", Keyword::Type},
    {"enum", Keyword::Enum},
    {"const", Keyword::Const},
    {"minimum", Keyword::Minimum},
    {"maximum", Keyword::Maximum},
    {"exclusiveMinimum", Keyword::ExclusiveMinimum},
    {"exclusiveMaximum", Keyword::ExclusiveMaximum},
    {"multipleOf", Keyword::MultipleOf},
    {"minLength", Keyword::MinLength},
    {"maxLength", Keyword::MaxLength},
    {"pattern", Keyword::Pattern},
    {"required", Keyword::Required},
    {"properties", Keyword::Properties},
    {"patternProperties", Keyword::PatternProperties},
    {"additionalProperties", Keyword::AdditionalProperties},
    {"minProperties", Keyword::MinProperties},
    {"maxProperties", Keyword::MaxProperties},
    {"propertyNames", Keyword::PropertyNames},
    {"dependencies", Keyword::Dependencies},
    {"minItems", Keyword::MinItems},
    {"maxItems", Keyword::MaxItems},
    {"items", Keyword::Items},
    {"additionalItems", Keyword::AdditionalItems},
    {"uniqueItems", Keyword::UniqueItems},
    {"contains", Keyword::Contains},
    {"allOf", Keyword::AllOf},
    {"anyOf", Keyword::AnyOf},
    {"oneOf", Keyword::OneOf},
    {"not", Keyword::Not},
};

std::optional<Keyword> keyword_named(std::string_view name) noexcept {
    // Every keyword is 3 to 20 bytes long and most keys of a schema are
    // keywords: compare the length first.
    if (name.size() < 3 || name.size() > 20) return std::nullopt;
    for (const KeywordName& k : kKeywordNames)
        if (k.name.size() == name.size() && k.name == name) return k.keyword;
    return std::nullopt;
}

}  // namespace

SchemaKeywords find_keywords(const YamlValue& schema) {
    SchemaKeywords keywords;
    for (const MappingPair& pair : schema.pairs()) {
        if (!pair.key.is(ValueKind::String)) continue;
        std::optional<Keyword> k = keyword_named(pair.key.as_string().view());
        if (!k) continue;
        // Only the first pair with a given keyword fills its slot; later duplicate keys are
        // ignored.
        const YamlValue*& slot = keywords.values[static_cast<std::size_t>(*k)];
        if (!slot) slot = &pair.value;
    }
    return keywords;
}

void KeywordCache::grow() {
    std::vector<Slot> old = std::move(slots_);
    // Sizes stay powers of two (64, 128, ...), so masking with size - 1 wraps a probe to the
    // start; every entry is reinserted because slot_of depends on the new size.
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    for (const Slot& slot : old) {
        if (!slot.schema) continue;
        std::size_t i = slot_of(slot.schema);
        while (slots_[i].schema) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = slot;
    }
}

// Out of line: the table is built in this frame, not in the validator's
// recursive one.
[[gnu::noinline]] const SchemaKeywords& KeywordCache::add(const YamlValue& schema) {
    // Growing must come before slot_of below, which masks with the current size. From empty, the
    // first add grows to 64 slots; the 33rd add doubles to 128, since 33 * 2 > 64.
    if ((count_ + 1) * 2 > slots_.size()) grow();
    // A new chunk starts with tables 0, 32, 64, ...
    if (count_ % kChunk == 0) chunks_.push_back(std::make_unique<SchemaKeywords[]>(kChunk));
    SchemaKeywords& table = chunks_.back()[count_ % kChunk];
    table = find_keywords(schema);
    ++count_;
    std::size_t i = slot_of(&schema);
    while (slots_[i].schema) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = Slot{&schema, &table};
    return table;
}

}  // namespace ostrel
