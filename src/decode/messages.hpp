// Every message the plain decoder produces, side by side. Texts are part of
// the library's behaviour (users match on them): change them only on purpose.
// "{}" marks where the offending text goes (fill_message).
#pragma once

#include <string_view>

#include "common/fill_message.hpp"

namespace ostrel::decode_messages {

// Stream and directives.
inline constexpr std::string_view kTrailingContent = "trailing content after document";
inline constexpr std::string_view kInvalidYamlDirective = "invalid %YAML directive";
inline constexpr std::string_view kDuplicateYamlDirective = "duplicate %YAML directive";
inline constexpr std::string_view kDuplicateTagDirective = "duplicate %TAG directive for handle '{}'";
inline constexpr std::string_view kDirectiveWithoutDocument = "directive must be followed by a document start (---)";

// Nodes.
inline constexpr std::string_view kNestingTooDeep = "maximum nesting depth ({}) exceeded";  // the limit
inline constexpr std::string_view kTwoAnchors = "a node cannot have two anchors";
inline constexpr std::string_view kUndefinedTagHandle = "undefined tag handle: {}";
inline constexpr std::string_view kAliasWithProperties = "an alias node cannot have an anchor or tag";
inline constexpr std::string_view kUnknownAlias = "unknown alias: *{}";
inline constexpr std::string_view kAliasBomb = "document expands to too many nodes (possible alias bomb)";

// Mappings.
inline constexpr std::string_view kBlockCollectionKey = "a block collection cannot be a mapping key";
inline constexpr std::string_view kExpectedColon = "expected ':' after mapping key";
inline constexpr std::string_view kComplexKey = "complex mapping key ({} used as a key)";
inline constexpr std::string_view kDuplicateKeyError = "duplicate mapping key: {}";
// Names a duplicate key read from a secret (round-trip and directive loads).
inline constexpr std::string_view kSecretKey = "<secret>";

// Sequences.
inline constexpr std::string_view kContentAfterItem = "unexpected content after a block sequence item";

// Warnings (positions are 1-based).
inline constexpr std::string_view kDuplicateKeyWarning =
    "duplicate mapping key '{}' at line {}, column {}; keeping the last value";
inline constexpr std::string_view kYaml11Warning =
    "YAML 1.1 syntax '{}' resolves as {} in 1.1 but {} in 1.2 at line {}, column {}";

}  // namespace ostrel::decode_messages
