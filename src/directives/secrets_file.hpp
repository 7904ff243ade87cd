// Reading one secrets.yaml into its map of secrets.
//
// Only the first document counts. Nothing (no document, an empty node or a
// plain null) defines no secrets; anything but a mapping is refused, and so
// is a `!secret` tag anywhere in a value. Keys that are not scalars are
// skipped; "logger" is never a secret: a value other than "debug" (any
// case) is worth one warning per file.
//
// A stored value is self-contained: every alias in it is replaced by a copy
// of what it names in this file, and no node of it keeps an anchor. A
// secret is copied into other documents; an anchor travelling with it would
// let an alias there pick up the secret (or an alias in the secret pick up
// the including document's anchors). Copies made through aliases are bounded
// like every alias expansion (nodes/alias_expansion.hpp), with one budget for
// the file: a value past either limit fails the file, naming the secret.
#pragma once

#include <cstdint>
#include <expected>

#include "directives/include_context.hpp"
#include "nodes/yaml_node.hpp"

namespace ostrel {

// The map of the secrets file registered as `file_id`. Errors name the file
// and carry neither a position nor a chain; one for a file that does not
// compose gives the kind of fault and its line and column in its message,
// never the text it stumbled on (syntax_fault_kind.hpp).
std::expected<SecretsMap, IncludeError> parse_secrets_file(IncludeContext& context, std::uint32_t file_id);

// Whether `node` or anything below it (items, keys, values) is tagged "!secret".
bool node_has_secret_tag(const YamlNode& node);

}  // namespace ostrel
