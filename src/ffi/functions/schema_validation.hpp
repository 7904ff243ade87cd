// The `schema` and `schema_resolver` arguments of loads, and the bridge that
// checks a loaded document against the schema they settle on.
//
// Settling happens early, right after the input text is made: `schema` is
// taken as it is, except the str "auto" (exactly those four bytes), which
// asks `schema_resolver` for the schema named by the text's own
// "# yaml-language-server: $schema=..." comment. Any other str, like any
// other object, is the schema itself (a str is a schema that accepts
// everything).
//
// Validation runs after the load succeeded, only when there is a schema and
// a document: the schema object is encoded into a plain value tree only
// then. Only the first document is checked, and only the first finding is
// raised, as OstrelSchemaError "schema validation failed: {message} at
// {path} (line L, column C)" with `schema_path`, `line` and `column`. Schema
// errors carry no `file`, not even for a node that came from an included
// file.
//
// Every road calls the same bridge: the roads that compose node trees hand
// them to validate_documents_with_schema; the plain road, which has value
// trees only, composes its text again with validate_text_with_schema. Every
// road validates by the rules its load resolved scalars by (the settings'
// resolver mode, the PyYAML-compatible one included), so the schema judges
// the values the caller gets.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "ffi/runtime/py_ref.hpp"
#include "nodes/yaml_node.hpp"
#include "resolver/resolver.hpp"

namespace ostrel::ffi {

// The schema of one call: an empty PyRef when there is none, nullopt with
// the Python error set when the arguments are inconsistent or the resolver
// raised. `schema` and `schema_resolver` are absent as nullptr.
std::optional<PyRef> settle_schema(PyObject* schema, PyObject* schema_resolver, std::string_view text);

// Checks the first of `documents` (document roots) against `schema` (as
// settled; nullptr or none: nothing to do, and so for no documents). False
// with the Python error set: OstrelSchemaError for a violation, the
// encoder's exception for a schema that cannot be encoded.
bool validate_documents_with_schema(ResolverMode mode, std::span<const YamlNode> documents, PyObject* schema);

// The plain road's check: composes `text` into node trees, as a round-trip
// load would, and validates them. A compose error raises OstrelParseError.
bool validate_text_with_schema(std::string_view text, PyObject* schema, ResolverMode mode);

}  // namespace ostrel::ffi
