// The limits of one schema validation.
#pragma once

#include <cstdint>

namespace ostrel {

// `$ref` hops: at most this many on one instance, and one budget of hops for
// the whole validation, so cyclic references end.
inline constexpr std::uint32_t kSchemaRefDepth = 128;
inline constexpr std::uint32_t kSchemaRefBudget = 100'000;

// The validation copy of a document: nodes copied in all, and aliases
// followed inside one another. A copy cut by either limit is not validated.
inline constexpr std::uint32_t kValidationNodeBudget = 1'000'000;
inline constexpr std::uint32_t kValidationAliasDepth = 100;

}  // namespace ostrel
