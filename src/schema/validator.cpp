/*
 * Checks one instance node against one schema value. validate_step reads the cached keyword table
 * of a mapping schema, classifies the instance as a JSON type, and runs the type, enum/const,
 * number, string, object, array and combinator checks in that order, which fixes the order of
 * findings. Child items, combinator branches and `$ref` targets recurse through
 * validate_node_against_schema, which wraps each step in the stack guard. All steps share the
 * `$ref` budget, the caches and, except for scratch lists, the caller's ViolationList.
 */
#include "schema/validator.hpp"

#include <cmath>
#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fill_message.hpp"
#include "common/limits.hpp"
#include "common/stack_guard.hpp"
#include "schema/instance_values.hpp"
#include "schema/schema_equality.hpp"
#include "schema/schema_messages.hpp"
#include "schema/schema_numbers.hpp"
#include "schema/validator_steps.hpp"

namespace ostrel {

namespace msg = schema_messages;

namespace {

// The JSON view of an instance.
enum class InstanceClass : std::uint8_t { Null, Bool, Int, BigInt, Float, String, Array, Object };

// Collections and nulls are classed by node kind, and scalars by the kind their resolved value
// has. A resolved kind outside the five scalar kinds is treated as null.
InstanceClass classify(const InstanceNode& node, const YamlValue& scalar) noexcept {
    switch (node.kind) {
        case InstanceKind::Sequence: return InstanceClass::Array;
        case InstanceKind::Mapping: return InstanceClass::Object;
        case InstanceKind::Null: return InstanceClass::Null;
        case InstanceKind::Scalar: break;
    }
    switch (scalar.kind()) {
        case ValueKind::Bool: return InstanceClass::Bool;
        case ValueKind::Int: return InstanceClass::Int;
        case ValueKind::BigInt: return InstanceClass::BigInt;
        case ValueKind::Float: return InstanceClass::Float;
        case ValueKind::String: return InstanceClass::String;
        default: return InstanceClass::Null;
    }
}

// Int and BigInt both read "integer", so findings do not show how the number is stored. The
// trailing return covers values outside the enumerators.
std::string_view json_type_name(InstanceClass c) noexcept {
    switch (c) {
        case InstanceClass::Null: return "null";
        case InstanceClass::Bool: return "boolean";
        case InstanceClass::Int:
        case InstanceClass::BigInt: return "integer";
        case InstanceClass::Float: return "number";
        case InstanceClass::String: return "string";
        case InstanceClass::Array: return "array";
        case InstanceClass::Object: return "object";
    }
    return "null";
}

// An unknown type name accepts everything. "integer" also accepts a finite float with no fraction,
// so 3.0 passes, while 3.5 fails (trunc gives 3) and infinity fails isfinite. "number" accepts all
// three numeric classes.
bool type_accepts(std::string_view name, InstanceClass c, const YamlValue& scalar) noexcept {
    if (name == "null") return c == InstanceClass::Null;
    if (name == "boolean") return c == InstanceClass::Bool;
    if (name == "integer") {
        if (c == InstanceClass::Int || c == InstanceClass::BigInt) return true;
        if (c != InstanceClass::Float) return false;
        const double f = scalar.as_float();
        return std::isfinite(f) && std::trunc(f) == f;
    }
    if (name == "number") return c == InstanceClass::Int || c == InstanceClass::BigInt || c == InstanceClass::Float;
    if (name == "string") return c == InstanceClass::String;
    if (name == "array") return c == InstanceClass::Array;
    if (name == "object") return c == InstanceClass::Object;
    return true;
}

// Helpers that do not recurse are kept out of line, so that the frames of
// the recursive path stay small: the budget allows ~100,000 nested steps.

[[gnu::noinline]] void check_type(const ValidationContext& context, const YamlValue& type, InstanceClass c,
                                  const YamlValue& scalar) {
    // A string `type` is checked directly. A sequence passes if any string entry accepts, and
    // non-string entries are skipped. A `type` of any other kind is ignored.
    if (type.is(ValueKind::String)) {
        if (type_accepts(type.as_string().view(), c, scalar)) return;
        report(context, [&] { return fill_message(msg::kWrongType, {type.as_string().view(), json_type_name(c)}); });
        return;
    }
    if (!type.is(ValueKind::Sequence)) return;
    for (const YamlValue& item : type.items())
        if (item.is(ValueKind::String) && type_accepts(item.as_string().view(), c, scalar)) return;
    // Names are joined with " | ", so ["string", 5, "null"] reads "string | null". A list with no
    // string entries, such as [], fails every instance and lists no names.
    report(context, [&] {
        std::string names;
        for (const YamlValue& item : type.items()) {
            if (!item.is(ValueKind::String)) continue;
            if (!names.empty()) names += " | ";
            names += item.as_string().view();
        }
        return fill_message(msg::kWrongType, {names, json_type_name(c)});
    });
}

[[gnu::noinline]] void check_enum_and_const(const ValidationContext& context, const YamlValue* enum_values,
                                            const YamlValue* const_value) {
    // The instance is converted to a value once and compared against both keywords; each keyword
    // can add its own finding.
    const YamlValue instance = node_to_yaml_value(context.node, context.shared.mode);
    if (enum_values) {
        bool found = false;
        for (const YamlValue& item : enum_values->items()) {
            if (schema_values_equal(instance, item)) {
                found = true;
                break;
            }
        }
        if (!found) report(context, [] { return std::string(msg::kNotInEnum); });
    }
    if (const_value && !schema_values_equal(instance, *const_value))
        report(context, [] { return std::string(msg::kNotConst); });
}

[[gnu::noinline]] void check_numbers(const ValidationContext& context, const SchemaKeywords& keywords,
                                     const YamlValue& scalar) {
    // A value with no float reading skips every numeric check. Otherwise `v` serves for messages
    // and for the fallback multipleOf test.
    const std::optional<double> v = number_as_f64(scalar);
    if (!v) return;
    // Findings write integers exactly and floats in their shortest form. A
    // secret's value stays out of messages, which reach logs.
    auto fail = [&](std::string_view message, const YamlValue& limit, double limit_f64) {
        report(context, [&] {
            const std::string value =
                context.node.secret ? std::string(msg::kSecretNumber) : format_schema_number(scalar, *v);
            return fill_message(message, {value, format_schema_number(limit, limit_f64)});
        });
    };
    // Limits compare exact values, so that integers beyond a float's 53 bits
    // are not rounded onto their limit (NaN never fails).
    auto check_limit = [&](Keyword keyword, std::string_view message, auto fails) {
        // A missing limit, or one with no number reading, is skipped.
        const YamlValue* limit = keywords[keyword];
        if (!limit) return;
        const std::optional<double> m = number_as_f64(*limit);
        if (m && fails(compare_schema_numbers(scalar, *v, *limit, *m))) fail(message, *limit, *m);
    };
    // Inclusive limits fail only past the limit, exclusive ones also on equality. With value 5,
    // `minimum: 5` passes but `exclusiveMinimum: 5` fails. An unordered comparison, as with NaN,
    // makes every one of these lambdas false.
    check_limit(Keyword::Minimum, msg::kBelowMinimum, [](std::partial_ordering o) { return o < 0; });
    check_limit(Keyword::Maximum, msg::kAboveMaximum, [](std::partial_ordering o) { return o > 0; });
    check_limit(Keyword::ExclusiveMinimum, msg::kNotAboveExclusiveMinimum,
                [](std::partial_ordering o) { return o <= 0; });
    check_limit(Keyword::ExclusiveMaximum, msg::kNotBelowExclusiveMaximum,
                [](std::partial_ordering o) { return o >= 0; });
    const YamlValue* divisor = keywords[Keyword::MultipleOf];
    // Only a positive divisor is applied; zero, negative or non-numeric `multipleOf` is ignored.
    if (const std::optional<double> d = divisor ? number_as_f64(*divisor) : std::nullopt; d && *d > 0) {
        const std::optional<bool> exact = exact_integer_multiple(scalar, *divisor);
        // The exact integer test decides when it gives an answer; otherwise the float tolerance
        // test does.
        if (!(exact ? *exact : is_multiple_within_tolerance(*v, *d))) fail(msg::kNotMultiple, *divisor, *d);
    }
}

std::string integer_text(std::int64_t i) { return std::to_string(i); }

[[gnu::noinline]] void check_string(const ValidationContext& context, const SchemaKeywords& keywords,
                                    std::string_view text) {
    const YamlValue* min_length = keywords[Keyword::MinLength];
    const YamlValue* max_length = keywords[Keyword::MaxLength];
    if (min_length || max_length) {
        // Length is measured with count_scalar_values, and only when a length limit is present.
        const auto length = static_cast<std::int64_t>(count_scalar_values(text));
        // A limit that schema_count_limit rejects is ignored. With minLength 3, "ab" has length 2,
        // so 3 > 2 reports too short.
        if (auto limit = min_length ? schema_count_limit(*min_length) : std::nullopt; limit && *limit > length)
            report(context, [&] { return fill_message(msg::kTooShort, {integer_text(*limit)}); });
        if (auto limit = max_length ? schema_count_limit(*max_length) : std::nullopt; limit && *limit < length)
            report(context, [&] { return fill_message(msg::kTooLong, {integer_text(*limit)}); });
    }
    const YamlValue* pattern = keywords[Keyword::Pattern];
    if (!pattern || !pattern->is(ValueKind::String)) return;
    const std::string_view source = pattern->as_string().view();
    // The cache compiles each pattern source once per validation. A source that fails to compile
    // yields a finding on every string it meets, instead of passing.
    const re2::RE2* compiled = context.shared.caches->patterns.compile(source);
    if (!compiled) {
        report(context, [&] { return fill_message(msg::kInvalidPattern, {source}); });
    } else if (!pattern_matches(*compiled, text)) {
        report(context, [&] { return fill_message(msg::kNoPatternMatch, {source}); });
    }
}

// Resolves and follows one `$ref`, with the checks in a fixed order: per-instance depth, then the
// shared budget, then resolution, then the cycle check. The depth and budget limits call
// meet_limit, so no result walked while a limit was met gets recorded.
[[gnu::noinline]] void check_ref(const ValidationContext& context, const YamlValue& ref) {
    SchemaCaches& caches = *context.shared.caches;
    RefResults& results = caches.ref_results;
    if (context.shared.ref_depth >= kSchemaRefDepth) {
        results.meet_limit();
        report(context, [] { return std::string(msg::kRefTooDeep); });
        return;
    }
    std::uint32_t& budget = *context.shared.ref_budget;
    if (budget == 0) {
        results.meet_limit();
        report(context, [] { return std::string(msg::kRefBudgetSpent); });
        return;
    }
    // The hop is taken before resolution, so an unresolvable reference uses up budget too.
    --budget;
    const YamlValue* target = caches.pointers.resolve(*context.shared.root, ref, caches.mapping_keys);
    if (!target) {
        report(context, [&] { return fill_message(msg::kUnresolvableRef, {ref.as_string().view()}); });
        return;
    }
    // Back at a schema already entered on this instance: validation is
    // deterministic, so the walk would come round again and again.
    for (const RefFrame* frame = context.shared.ref_frames; frame; frame = frame->previous) {
        if (frame->schema == target) {
            report(context, [] { return std::string(msg::kRefTooDeep); });
            return;
        }
    }
    ViolationList& violations = context.violations;
    const bool remembered = context.shared.branched && !context.shared.stand_in;
    if (remembered) {
        if (const std::optional<bool> failed = results.failed(context.node, *target)) {
            // A target that passed before passes again. One that failed needs walking again only
            // when the list still keeps findings; otherwise the failure is only counted.
            if (!*failed) return;
            if (!violations.keeps_next()) {
                violations.count_one();
                return;
            }
        }
    }
    const std::size_t before = violations.size();
    const std::uint64_t limits_before = results.limits_met();
    const RefFrame frame{target, context.shared.ref_frames};
    // The reference stands for its target: no fork.
    ValidationContext next{context.node, *target, context.instance_path, context.span, context.shared, violations};
    // next.shared is a copy, so the raised depth and the frame on this stack reach only this
    // reference's walk.
    ++next.shared.ref_depth;
    next.shared.ref_frames = &frame;
    validate_node_against_schema(next);
    // A result is recorded only if no depth or budget limit was met during the walk, since such a
    // result depends on how much budget was left.
    if (remembered && results.limits_met() == limits_before)
        results.record(context.node, *target, violations.size() != before);
}

[[gnu::noinline]] void check_array(const ValidationContext& context, const SchemaKeywords& keywords) {
    const std::vector<InstanceNode>& items = context.node.children;
    // Counts are compared as signed 64-bit values against the limits schema_count_limit gives.
    const auto length = static_cast<std::int64_t>(items.size());
    if (const YamlValue* k = keywords[Keyword::MinItems]) {
        if (auto limit = schema_count_limit(*k); limit && *limit > length)
            report(context, [&] { return fill_message(msg::kTooFewItems, {integer_text(*limit)}); });
    }
    if (const YamlValue* k = keywords[Keyword::MaxItems]) {
        if (auto limit = schema_count_limit(*k); limit && *limit < length)
            report(context, [&] { return fill_message(msg::kTooManyItems, {integer_text(*limit)}); });
    }
    if (const YamlValue* item_schemas = keywords[Keyword::Items]) {
        const YamlValue* additional = keywords[Keyword::AdditionalItems];
        // A mapping or boolean `items` applies to every item; a sequence pairs its schemas with
        // items by position.
        const bool tuple = item_schemas->is(ValueKind::Sequence);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const InstancePath path = InstancePath::item(context.instance_path, static_cast<std::uint32_t>(i));
            const YamlValue* schema = item_schemas;
            if (tuple) {
                if (i < item_schemas->items().size()) {
                    schema = &item_schemas->items()[i];
                } else if (!additional) {
                    break;
                } else if (additional->is(ValueKind::Bool) && !additional->as_bool()) {
                    report_at(context.violations, items[i].span, path, [&] {
                        return fill_message(msg::kExtraItem,
                                            {integer_text(static_cast<std::int64_t>(item_schemas->items().size()))});
                    });
                    continue;
                } else if (additional->is(ValueKind::Mapping) || additional->is(ValueKind::Bool)) {
                    schema = additional;
                } else {
                    break;
                }
            }
            // child_step restarts the reference depth and chain for each item, and findings go to
            // the caller's list under the item's path.
            validate_node_against_schema(
                child_step(context, items[i], *schema, path, items[i].span, context.violations));
        }
    }
    if (const YamlValue* k = keywords[Keyword::UniqueItems]; k && k->is(ValueKind::Bool) && k->as_bool()) {
        std::vector<YamlValue> values;
        values.reserve(items.size());
        for (const InstanceNode& item : items) values.push_back(node_to_yaml_value(item, context.shared.mode));
        // All items are converted first, so any two equal values, anywhere in the list, fail the
        // keyword once.
        if (has_equal_pair(values)) report(context, [] { return std::string(msg::kItemsNotUnique); });
    }
    if (const YamlValue* contains = keywords[Keyword::Contains]) {
        bool matched = false;
        for (const InstanceNode& item : items) {
            // A scratch list keeps no findings; whether it stays empty decides the match, and
            // nothing from it reaches the caller.
            ViolationList scratch(0);
            validate_node_against_schema(
                child_step(context, item, *contains, context.instance_path, item.span, scratch));
            if (scratch.empty()) {
                matched = true;
                break;
            }
        }
        if (!matched) report(context, [] { return std::string(msg::kNoContainsMatch); });
    }
}

[[gnu::noinline]] void check_combinators(const ValidationContext& context, const SchemaKeywords& keywords) {
    // allOf findings go straight to the caller's list. same_node_step marks every branch as
    // forked, which lets `$ref` results be reused across branches.
    if (const YamlValue* all = keywords[Keyword::AllOf]; all && all->is(ValueKind::Sequence)) {
        for (const YamlValue& schema : all->items())
            validate_node_against_schema(same_node_step(context, schema, context.violations));
    }
    // anyOf stops at the first branch that passes; ill-kinded allOf, anyOf and oneOf values are
    // ignored.
    if (const YamlValue* any = keywords[Keyword::AnyOf]; any && any->is(ValueKind::Sequence)) {
        bool matched = false;
        for (const YamlValue& schema : any->items()) {
            ViolationList scratch(0);
            validate_node_against_schema(same_node_step(context, schema, scratch));
            if (scratch.empty()) {
                matched = true;
                break;
            }
        }
        if (!matched) report(context, [] { return std::string(msg::kNoAnyOfMatch); });
    }
    // oneOf evaluates every branch, and the count goes into the message, so both 0 and 2 matches
    // are reported.
    if (const YamlValue* one = keywords[Keyword::OneOf]; one && one->is(ValueKind::Sequence)) {
        std::size_t matches = 0;
        for (const YamlValue& schema : one->items()) {
            ViolationList scratch(0);
            validate_node_against_schema(same_node_step(context, schema, scratch));
            if (scratch.empty()) ++matches;
        }
        if (matches != 1) report(context, [&] { return fill_message(msg::kOneOfCount, {std::to_string(matches)}); });
    }
    // `not` takes a schema of any kind and fails when that schema passes.
    if (const YamlValue* negated = keywords[Keyword::Not]) {
        ViolationList scratch(0);
        validate_node_against_schema(same_node_step(context, *negated, scratch));
        if (scratch.empty()) report(context, [] { return std::string(msg::kNotMatched); });
    }
}

void validate_step(const ValidationContext& context) {
    const YamlValue& schema = context.schema;
    // A non-mapping schema only matters when it is `false`; `true` and every other kind pass.
    if (!schema.is(ValueKind::Mapping)) {
        if (schema.is(ValueKind::Bool) && !schema.as_bool())
            report(context, [] { return std::string(msg::kFalseSchema); });
        return;
    }
    const SchemaKeywords& keywords = context.shared.caches->keywords.of(schema);
    // A string `$ref` replaces the whole schema, so none of its sibling keywords run.
    if (const YamlValue* ref = keywords[Keyword::Ref]; ref && ref->is(ValueKind::String)) {
        // A reference stands for the whole schema: its siblings are ignored.
        check_ref(context, *ref);
        return;
    }
    // The scalar reading is taken for every node, and classify uses it only for scalars.
    const YamlValue scalar = scalar_value(context.node, context.shared.mode);
    const InstanceClass c = classify(context.node, scalar);
    if (const YamlValue* type = keywords[Keyword::Type]) check_type(context, *type, c, scalar);
    const YamlValue* enum_values = keywords[Keyword::Enum];
    // An `enum` that is not a sequence counts as absent, so `const` alone can still trigger the
    // check.
    if (enum_values && !enum_values->is(ValueKind::Sequence)) enum_values = nullptr;
    if (enum_values || keywords[Keyword::Const]) check_enum_and_const(context, enum_values, keywords[Keyword::Const]);
    // Each class-specific check runs only for its class, while combinators run for every instance.
    if (c == InstanceClass::Int || c == InstanceClass::BigInt || c == InstanceClass::Float)
        check_numbers(context, keywords, scalar);
    if (c == InstanceClass::String) check_string(context, keywords, scalar.as_string().view());
    if (c == InstanceClass::Object) validate_object_keywords(context, keywords);
    if (c == InstanceClass::Array) check_array(context, keywords);
    check_combinators(context, keywords);
}

}  // namespace

void validate_node_against_schema(const ValidationContext& context) {
    // Each recursive step goes through the stack guard, including steps reached through
    // check_array, check_combinators and check_ref.
    with_stack_guard([&] { validate_step(context); });
}

}  // namespace ostrel
