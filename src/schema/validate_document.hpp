// One validation request: the first document of a load checked against a
// schema.
//
// The document is read only: the request builds its own copy (aliases
// expanded, merge keys applied), validates the copy and drops it. A copy
// that runs out of the alias limits is not made: the request reports "alias
// expansion too large to validate" at the root instead. The schema `true`
// holds for every document and copies nothing.
#pragma once

#include <expected>

#include "nodes/yaml_node.hpp"
#include "resolver/resolver.hpp"
#include "schema/violations.hpp"
#include "value/value.hpp"

namespace ostrel {

// Succeeds when the document satisfies the schema; otherwise the first
// finding.
// Scalars resolve by `mode`, the rules of the load that made the document.
std::expected<void, SchemaViolation> validate_document(const YamlNode& document, const YamlValue& schema,
                                                       ResolverMode mode);

// The same request with its findings appended to `violations` (which keeps
// as many as it was made to keep).
void collect_document_violations(const YamlNode& document, const YamlValue& schema, ResolverMode mode,
                                 ViolationList& violations);

}  // namespace ostrel
