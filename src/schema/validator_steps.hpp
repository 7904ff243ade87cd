// Internals the validator's files share: the keyword table of a schema
// mapping, finding reports and child steps.
#pragma once

#include <string>
#include <string_view>

#include "schema/schema_keywords.hpp"
#include "schema/schema_messages.hpp"
#include "schema/validator.hpp"

namespace ostrel {

// Builds and keeps a finding. Out of line: the recursive path of the
// validator must not carry the frames of message building.
template <class MakeMessage>
[[gnu::noinline]] void keep_finding(ViolationList& violations, Span span, const InstancePath& path,
                                    MakeMessage& make_message) {
    violations.add(make_schema_violation(span, path, make_message()));
}

// Appends a finding at (span, path); the message is built only when kept.
template <class MakeMessage>
void report_at(ViolationList& violations, Span span, const InstancePath& path, MakeMessage&& make_message) {
    if (violations.keeps_next()) {
        keep_finding(violations, span, path, make_message);
    } else {
        violations.count_one();
    }
}

template <class MakeMessage>
void report(const ValidationContext& context, MakeMessage&& make_message) {
    report_at(context.violations, context.span, context.instance_path, make_message);
}

// A step for a child instance (or a key): the `$ref` count and the chain of
// references entered start again.
inline ValidationContext child_step(const ValidationContext& context, const InstanceNode& node, const YamlValue& schema,
                                    const InstancePath& path, Span span, ViolationList& violations) {
    SchemaShared shared = context.shared;
    shared.ref_depth = 0;
    shared.ref_frames = nullptr;
    shared.branched = false;
    shared.stand_in = false;
    return ValidationContext{node, schema, path, span, shared, violations};
}

// The same node against another schema, one of several (combinators,
// `dependencies`): everything else kept.
inline ValidationContext same_node_step(const ValidationContext& context, const YamlValue& schema,
                                        ViolationList& violations) {
    ValidationContext step{context.node, schema, context.instance_path, context.span, context.shared, violations};
    step.shared.branched = true;
    return step;
}

// How findings and paths name a mapping key: as written, or "<secret>" for
// a key that is, or lies inside, a secret's value (findings reach logs).
inline std::string_view key_name(const InstanceNode& key) noexcept {
    return key.secret ? schema_messages::kSecretKey : key.text;
}

// Where findings at a mapping value are reported: an absent value has no
// position of its own, and its key's says more than the start of the file.
inline Span value_span(const InstanceNode& key, const InstanceNode& value) noexcept {
    return value.absent ? key.span : value.span;
}

void validate_object_keywords(const ValidationContext& context, const SchemaKeywords& keywords);

}  // namespace ostrel
