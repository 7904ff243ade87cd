// The schema validator: one node of a validation copy checked against one
// JSON Schema held as a plain value tree.
//
// Supported: `$ref` to local pointers, `type`, `enum`, `const`, the numeric
// keywords, `minLength`, `maxLength`, `pattern`, the object keywords,
// `minItems`, `maxItems`, `items`, `additionalItems`, `uniqueItems`,
// `contains`, `allOf`, `anyOf`, `oneOf` and `not`. Every other key is
// ignored, and so is a keyword whose value has the wrong kind; the first pair
// with a keyword's name decides.
//
// Findings are appended in a fixed order, which decides which one a load
// reports: the keywords in the order above (object keywords before array
// keywords, combinators last), children depth first, pairs and items in
// document order. Every keyword is evaluated even after a failure.
//
// `$ref` hops are bounded three ways. A reference that comes back to a
// schema already entered through a reference on the same instance (a cycle
// that consumes nothing: `{"$ref": "#"}`, or `dependencies` referring to the
// root) ends at once. At most 128 hops are taken on one instance (counted
// across combinators and `dependencies`, restarted for child instances and
// for `contains` and `propertyNames`). And the whole validation shares a
// budget of hops, taken by every reference followed or found unresolvable,
// that grows with the instance: a fixed allowance plus a number of hops per
// node, so that fan-outs of references (`allOf` repeating the same
// reference, level after level) end while a reference per item of a long
// list does not run out. Recursion goes through the stack guard, so even the
// deepest walk the budget allows runs on a small thread stack.
//
// What a reference found on a node below a fork is kept for the rest of the
// validation (ref_results.hpp), so a target is walked again on the same node
// only to build findings still wanted: fan-outs of references cost what
// their distinct targets cost.
#pragma once

#include <cstdint>

#include "resolver/resolver.hpp"
#include "schema/instance_node.hpp"
#include "schema/mapping_key_index.hpp"
#include "schema/ref_results.hpp"
#include "schema/schema_keywords.hpp"
#include "schema/schema_pattern.hpp"
#include "schema/schema_pointer.hpp"
#include "schema/violations.hpp"
#include "value/value.hpp"

namespace ostrel {

// What one validation compiles once: patterns, keyword tables, the indexes
// of large schema mappings and the targets of references; and what the
// references it followed found.
struct SchemaCaches {
    PatternCache patterns;
    KeywordCache keywords;
    MappingKeyIndex mapping_keys;
    ResolvedPointers pointers;
    RefResults ref_results;
};

// A schema entered through a reference on the current instance; the chain
// runs back to the first such schema on that instance.
struct RefFrame {
    const YamlValue* schema = nullptr;
    const RefFrame* previous = nullptr;
};

// What every step of one validation shares; copied into each nested step.
struct SchemaShared {
    const YamlValue* root = nullptr;  // the target of "#" pointers
    std::uint32_t* ref_budget = nullptr;
    std::uint32_t ref_depth = 0;  // `$ref` hops taken on the current instance
    const RefFrame* ref_frames = nullptr;  // their targets, the latest first
    // The step is one of several on this instance (below a combinator or
    // `dependencies`): a reference may reach a target that another road
    // reaches too. Without such a fork, each target is reached once.
    bool branched = false;
    // The instance is a stand-in made for one step (a key as a string, for
    // `propertyNames`): its address may be another's later.
    bool stand_in = false;
    // The rules plain scalars resolve by: the load's own.
    ResolverMode mode = ResolverMode::Yaml12Core;
    SchemaCaches* caches = nullptr;
};

struct ValidationContext {
    const InstanceNode& node;
    const YamlValue& schema;
    const InstancePath& instance_path;
    // Where findings at `node` are reported: its own position, or for a
    // mapping value with no position of its own (an absent value), its key's.
    Span span;
    SchemaShared shared;
    ViolationList& violations;
};

// Checks `node` against `schema`, appending findings to `violations`.
void validate_node_against_schema(const ValidationContext& context);

}  // namespace ostrel
