// The keywords the validator knows, and the table of their values in one
// schema mapping.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "value/value.hpp"

namespace ostrel {

enum class Keyword : std::uint8_t {
    Ref,
    Type,
    Enum,
    Const,
    Minimum,
    Maximum,
    ExclusiveMinimum,
    ExclusiveMaximum,
    MultipleOf,
    MinLength,
    MaxLength,
    Pattern,
    Required,
    Properties,
    PatternProperties,
    AdditionalProperties,
    MinProperties,
    MaxProperties,
    PropertyNames,
    Dependencies,
    MinItems,
    MaxItems,
    Items,
    AdditionalItems,
    UniqueItems,
    Contains,
    AllOf,
    AnyOf,
    OneOf,
    Not,
    Count,
};

// The value of each keyword in a schema mapping (the first pair with that
// key), or null.
struct SchemaKeywords {
    std::array<const YamlValue*, static_cast<std::size_t>(Keyword::Count)> values{};

    const YamlValue* operator[](Keyword k) const noexcept { return values[static_cast<std::size_t>(k)]; }
};

// The table of a schema mapping: one pass over its pairs.
SchemaKeywords find_keywords(const YamlValue& schema);

// The tables of the schema mappings one validation visits, each built once.
// Looked up by the mapping's address in an open-addressing table; the tables
// themselves live in chunks that never move, so a reference stays valid
// while later tables are added.
class KeywordCache {
public:
    KeywordCache() = default;
    KeywordCache(const KeywordCache&) = delete;
    KeywordCache& operator=(const KeywordCache&) = delete;

    const SchemaKeywords& of(const YamlValue& schema) {
        if (!slots_.empty()) {
            for (std::size_t i = slot_of(&schema);; i = (i + 1) & (slots_.size() - 1)) {
                const Slot& slot = slots_[i];
                if (slot.schema == &schema) return *slot.table;
                if (!slot.schema) break;
            }
        }
        return add(schema);
    }

private:
    struct Slot {
        const YamlValue* schema = nullptr;
        const SchemaKeywords* table = nullptr;
    };
    static constexpr std::size_t kChunk = 32;

    std::size_t slot_of(const YamlValue* schema) const noexcept {
        const auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(schema));
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ULL) >> 32) & (slots_.size() - 1);
    }
    const SchemaKeywords& add(const YamlValue& schema);
    void grow();

    std::vector<Slot> slots_;  // a power of two in size, at most half full
    std::vector<std::unique_ptr<SchemaKeywords[]>> chunks_;
    std::size_t count_ = 0;
};

}  // namespace ostrel
