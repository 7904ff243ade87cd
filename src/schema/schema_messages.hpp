// Every finding of schema validation, side by side. Texts are part of the
// library's behaviour (users match on them): change them only on purpose.
// "{}" marks where a value goes.
#pragma once

#include <string_view>

namespace ostrel::schema_messages {

inline constexpr std::string_view kFalseSchema = "value is not allowed (schema is false)";
inline constexpr std::string_view kRefTooDeep = "schema $ref nesting too deep (cyclic reference?)";
inline constexpr std::string_view kRefBudgetSpent = "schema validation exceeded its $ref budget";
inline constexpr std::string_view kUnresolvableRef = "unresolvable schema $ref '{}'";
inline constexpr std::string_view kWrongType = "expected type {}, found {}";
inline constexpr std::string_view kNotInEnum = "value is not one of the allowed enum values";
inline constexpr std::string_view kNotConst = "value does not equal the required const";

// Numbers.
inline constexpr std::string_view kBelowMinimum = "value {} is less than minimum {}";
inline constexpr std::string_view kAboveMaximum = "value {} is greater than maximum {}";
inline constexpr std::string_view kNotAboveExclusiveMinimum = "value {} is not greater than {}";
inline constexpr std::string_view kNotBelowExclusiveMaximum = "value {} is not less than {}";
inline constexpr std::string_view kNotMultiple = "value {} is not a multiple of {}";
// Stands for the instance number of a value read from a secret.
inline constexpr std::string_view kSecretNumber = "<secret>";
// Stands for a mapping key read from a secret, in findings and their paths.
inline constexpr std::string_view kSecretKey = "<secret>";

// Strings.
inline constexpr std::string_view kTooShort = "string is shorter than minLength {}";
inline constexpr std::string_view kTooLong = "string is longer than maxLength {}";
inline constexpr std::string_view kInvalidPattern = "schema has an invalid regex pattern /{}/";
inline constexpr std::string_view kNoPatternMatch = "string does not match pattern /{}/";

// Arrays.
inline constexpr std::string_view kTooFewItems = "array has fewer than minItems {}";
inline constexpr std::string_view kTooManyItems = "array has more than maxItems {}";
inline constexpr std::string_view kExtraItem = "array has more items than the {} allowed";
inline constexpr std::string_view kItemsNotUnique = "array items are not unique";
inline constexpr std::string_view kNoContainsMatch = "no array item matches the 'contains' schema";

// Objects.
inline constexpr std::string_view kMissingRequired = "missing required property '{}'";
inline constexpr std::string_view kAdditionalProperty = "additional property '{}' is not allowed";
inline constexpr std::string_view kTooFewProperties = "object has fewer than minProperties {}";
inline constexpr std::string_view kTooManyProperties = "object has more than maxProperties {}";
inline constexpr std::string_view kMissingDependency = "property '{}' requires '{}' to also be present";

// Combinators.
inline constexpr std::string_view kNoAnyOfMatch = "value does not match any of the anyOf schemas";
inline constexpr std::string_view kOneOfCount = "value matches {} of the oneOf schemas (exactly one required)";
inline constexpr std::string_view kNotMatched = "value must not match the 'not' schema";

// The document cannot be validated at all.
inline constexpr std::string_view kExpansionTooLarge = "alias expansion too large to validate";

}  // namespace ostrel::schema_messages
