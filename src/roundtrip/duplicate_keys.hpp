// Duplicate mapping keys in node trees, for the loads roads that compose
// trees instead of decoding values: the first duplicate as an error
// (OPT_DUPLICATE_KEYS_ERROR), or every duplicate as a warning
// (OPT_DUPLICATE_KEYS_WARN). Keys are the same key when canonical_key_text
// says so; merge keys ("<<") may repeat.
//
// A key that is, or lies inside, the value of a `!secret` is named
// "<secret>" in both: messages reach logs, and keys are content too.
//
// The walk checks a mapping's pairs in order, and searches each pair's key
// and value before the next pair's key is checked; the first duplicate found
// in that order is the error. Every level goes through the stack guard.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "common/span.hpp"
#include "nodes/yaml_node.hpp"
#include "resolver/resolver.hpp"

namespace ostrel {

// A duplicate key where none may be.
struct DuplicateKeyError {
    std::string message;  // "duplicate mapping key: {}"
    Span span;            // of the later key
};

// Fails with the first duplicate of one document.
std::expected<void, DuplicateKeyError> find_duplicate_key(const YamlNode& root, ResolverMode mode);

// Fails with the first duplicate of the documents, in order.
std::expected<void, DuplicateKeyError> first_duplicate_key_error(std::span<const YamlNode> roots, ResolverMode mode);

// One warning per duplicate (every repeat after the first in a mapping), in
// document order: "duplicate mapping key '{}' at line {}, column {}; keeping
// the last value" (1-based positions of the repeat).
std::vector<std::string> collect_duplicate_key_warnings(std::span<const YamlNode> roots, ResolverMode mode);

}  // namespace ostrel
