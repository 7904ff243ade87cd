// The keywords the validator knows, and the table of their values in one
// schema mapping.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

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
class KeywordCache {
public:
    const SchemaKeywords& of(const YamlValue& schema) {
        auto found = tables_.find(&schema);
        return found != tables_.end() ? found->second : add(schema);
    }

private:
    const SchemaKeywords& add(const YamlValue& schema);

    std::unordered_map<const YamlValue*, SchemaKeywords> tables_;
};

}  // namespace ostrel
