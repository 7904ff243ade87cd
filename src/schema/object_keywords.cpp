// The object keywords, for a mapping instance: `required`,
// `patternProperties`, `properties`, `additionalProperties`,
// `minProperties`, `maxProperties`, `propertyNames` and `dependencies`.
//
// A pair takes part through its key text, the scalar text exactly as
// written (the plain key 1 and the quoted "1" are the same name); pairs
// whose key is not a scalar only count for the two size keywords.
//
// Names are looked up, never scanned for: `properties` through the index
// of the schema mapping (kept for the whole validation), and the names of
// `required` and `dependencies` in a set of the object's key texts once
// scanning it has cost as much as the set, so that n names against n keys
// cost about n, not n squared.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/fill_message.hpp"
#include "common/hash.hpp"
#include "schema/schema_messages.hpp"
#include "schema/schema_numbers.hpp"
#include "schema/validator_steps.hpp"

namespace ostrel {

namespace msg = schema_messages;

namespace {

// Helpers are kept out of line so that the frames on the recursive path
// (object -> property -> object ...) stay small.

// The key texts of one object, for the lookups of one step. The object is
// scanned until the scans have cost as much as a set of its keys, which is
// then built: a few names cost a few scans, many cost a set.
class ObjectKeys {
public:
    explicit ObjectKeys(const InstanceNode& object) noexcept : object_(object) {}

    bool has(std::string_view name) {
        if (texts_) return texts_->contains(name);
        if (scanned_ >= object_.pair_count() * kSetCostInCompares && object_.pair_count() > kScannedKeys) {
            build();
            return texts_->contains(name);
        }
        for (std::size_t i = 0; i < object_.pair_count(); ++i) {
            const InstanceNode& key = object_.key(i);
            if (key.is(InstanceKind::Scalar) && key.text == name) {
                scanned_ += i + 1;
                return true;
            }
        }
        scanned_ += object_.pair_count();
        return false;
    }

    // Whether a key named `name` is, or lies inside, a secret's value (for
    // findings only: a scan).
    bool secret(std::string_view name) const noexcept {
        for (std::size_t i = 0; i < object_.pair_count(); ++i) {
            const InstanceNode& key = object_.key(i);
            if (key.is(InstanceKind::Scalar) && key.secret && key.text == name) return true;
        }
        return false;
    }

private:
    static constexpr std::size_t kScannedKeys = 8;
    // Adding a key to the set costs about as much as comparing this many.
    static constexpr std::size_t kSetCostInCompares = 4;

    [[gnu::noinline]] void build() {
        texts_ = std::make_unique<SeededSet<std::string_view>>();
        texts_->reserve(object_.pair_count());
        for (std::size_t i = 0; i < object_.pair_count(); ++i) {
            const InstanceNode& key = object_.key(i);
            if (key.is(InstanceKind::Scalar)) texts_->insert(key.text);
        }
    }

    const InstanceNode& object_;
    std::size_t scanned_ = 0;  // keys compared by the scans so far
    std::unique_ptr<SeededSet<std::string_view>> texts_;
};

struct PatternSchema {
    const re2::RE2* pattern;
    const YamlValue* schema;
};

[[gnu::noinline]] void check_required(const ValidationContext& context, const YamlValue& required,
                                      ObjectKeys& keys) {
    for (const YamlValue& item : required.items()) {
        if (!item.is(ValueKind::String)) continue;
        const std::string_view name = item.as_string().view();
        if (!keys.has(name))
            report(context, [&] { return fill_message(msg::kMissingRequired, {name}); });
    }
}

// Compiled in the schema's key order; a pattern that does not compile is
// reported and takes no part in matching.
[[gnu::noinline]] std::vector<PatternSchema> compile_pattern_properties(const ValidationContext& context,
                                                                        const YamlValue* patterns) {
    std::vector<PatternSchema> out;
    if (!patterns || !patterns->is(ValueKind::Mapping)) return out;
    for (const MappingPair& pair : patterns->pairs()) {
        if (!pair.key.is(ValueKind::String)) continue;
        const std::string_view source = pair.key.as_string().view();
        const re2::RE2* compiled = context.shared.caches->patterns.compile(source);
        if (!compiled) {
            report(context, [&] { return fill_message(msg::kInvalidPattern, {source}); });
            continue;
        }
        out.push_back(PatternSchema{compiled, &pair.value});
    }
    return out;
}

[[gnu::noinline]] void check_pairs(const ValidationContext& context, const SchemaKeywords& keywords,
                                   const std::vector<PatternSchema>& patterns) {
    const YamlValue* properties = keywords[Keyword::Properties];
    if (properties && !properties->is(ValueKind::Mapping)) properties = nullptr;
    const YamlValue* additional = keywords[Keyword::AdditionalProperties];
    const InstanceNode& object = context.node;
    for (std::size_t i = 0; i < object.pair_count(); ++i) {
        const InstanceNode& key = object.key(i);
        if (!key.is(InstanceKind::Scalar)) continue;
        const InstanceNode& value = object.value(i);
        const InstancePath path = InstancePath::child(context.instance_path, key_name(key));
        const Span span = value_span(key, value);
        bool matched = false;
        if (properties) {
            if (const YamlValue* schema = context.shared.caches->mapping_keys.find(*properties, key.text)) {
                validate_node_against_schema(child_step(context, value, *schema, path, span, context.violations));
                matched = true;
            }
        }
        for (const PatternSchema& entry : patterns) {
            if (!pattern_matches(*entry.pattern, key.text)) continue;
            validate_node_against_schema(child_step(context, value, *entry.schema, path, span, context.violations));
            matched = true;
        }
        if (matched || !additional) continue;
        if (additional->is(ValueKind::Mapping)) {
            validate_node_against_schema(child_step(context, value, *additional, path, span, context.violations));
        } else if (additional->is(ValueKind::Bool) && !additional->as_bool()) {
            report_at(context.violations, span, path,
                      [&] { return fill_message(msg::kAdditionalProperty, {key_name(key)}); });
        }
    }
}

[[gnu::noinline]] void check_property_count(const ValidationContext& context, const SchemaKeywords& keywords) {
    const auto count = static_cast<std::int64_t>(context.node.pair_count());
    if (const YamlValue* k = keywords[Keyword::MinProperties]) {
        if (auto limit = schema_count_limit(*k); limit && *limit > count)
            report(context, [&] { return fill_message(msg::kTooFewProperties, {std::to_string(*limit)}); });
    }
    if (const YamlValue* k = keywords[Keyword::MaxProperties]) {
        if (auto limit = schema_count_limit(*k); limit && *limit < count)
            report(context, [&] { return fill_message(msg::kTooManyProperties, {std::to_string(*limit)}); });
    }
}

[[gnu::noinline]] void check_property_names(const ValidationContext& context, const YamlValue& names) {
    const InstanceNode& object = context.node;
    for (std::size_t i = 0; i < object.pair_count(); ++i) {
        const InstanceNode& key = object.key(i);
        if (!key.is(InstanceKind::Scalar)) continue;
        // The name as a string, whatever the key resolves to.
        InstanceNode name = InstanceNode::scalar_at(key.span, key.text, ScalarStyle::DoubleQuoted);
        name.secret = key.secret;
        const InstancePath path = InstancePath::child(context.instance_path, key_name(key));
        ValidationContext step = child_step(context, name, names, path, key.span, context.violations);
        step.shared.stand_in = true;
        validate_node_against_schema(step);
    }
}

[[gnu::noinline]] void check_dependencies(const ValidationContext& context, const YamlValue& dependencies,
                                          ObjectKeys& keys) {
    for (const MappingPair& pair : dependencies.pairs()) {
        if (!pair.key.is(ValueKind::String)) continue;
        const std::string_view name = pair.key.as_string().view();
        if (!keys.has(name)) continue;
        const YamlValue& dependency = pair.value;
        if (dependency.is(ValueKind::Sequence)) {
            for (const YamlValue& item : dependency.items()) {
                if (!item.is(ValueKind::String)) continue;
                const std::string_view needed = item.as_string().view();
                if (!keys.has(needed)) {
                    report(context, [&] {
                        // The schema names the key, but a finding must not
                        // tell that a secret holds it.
                        const std::string_view shown = keys.secret(name) ? schema_messages::kSecretKey : name;
                        return fill_message(msg::kMissingDependency, {shown, needed});
                    });
                }
            }
        } else if (dependency.is(ValueKind::Mapping) || dependency.is(ValueKind::Bool)) {
            // The same instance: its `$ref` count and chain go on.
            validate_node_against_schema(same_node_step(context, dependency, context.violations));
        }
    }
}

}  // namespace

void validate_object_keywords(const ValidationContext& context, const SchemaKeywords& keywords) {
    ObjectKeys keys(context.node);
    if (const YamlValue* required = keywords[Keyword::Required]; required && required->is(ValueKind::Sequence))
        check_required(context, *required, keys);
    const std::vector<PatternSchema> patterns =
        compile_pattern_properties(context, keywords[Keyword::PatternProperties]);
    check_pairs(context, keywords, patterns);
    check_property_count(context, keywords);
    if (const YamlValue* names = keywords[Keyword::PropertyNames]; names && context.node.pair_count() > 0)
        check_property_names(context, *names);
    if (const YamlValue* dependencies = keywords[Keyword::Dependencies];
        dependencies && dependencies->is(ValueKind::Mapping))
        check_dependencies(context, *dependencies, keys);
}

}  // namespace ostrel
