// Bounds of the alias expansion that makes a stored secret self-contained.
#pragma once

#include <cstdint>

namespace ostrel {

// Aliases followed inside one another while copying a secret.
inline constexpr std::uint32_t kSecretAliasDepth = 100;
// Nodes copied through aliases for the secrets of one secrets file.
inline constexpr std::uint32_t kSecretAliasNodeBudget = 1'000'000;

}  // namespace ostrel
