/*
 * Runs one schema check on a document. A schema that is just `true` returns at once. Otherwise the
 * code builds an alias-expanded copy, applies its merge keys, sizes a `$ref` budget from its node
 * count and hands the copy to the validator with one set of caches. validate_document wraps this
 * with a list that keeps a single finding.
 */
#include "schema/validate_document.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "common/limits.hpp"
#include "schema/merge_for_validation.hpp"
#include "schema/schema_messages.hpp"
#include "schema/validation_copy.hpp"
#include "schema/validator.hpp"

namespace ostrel {

namespace {

// The `$ref` hops the validation of `root` may take: the fixed budget plus
// an allowance per node, capped at what the counter holds.
std::uint32_t ref_budget_for(const InstanceNode& root) {
    // Counts every node of the copy with an explicit stack, so counting adds no call depth however
    // deep the copy nests.
    std::uint64_t nodes = 0;
    std::vector<const InstanceNode*> pending{&root};
    while (!pending.empty()) {
        const InstanceNode* node = pending.back();
        pending.pop_back();
        ++nodes;
        for (const InstanceNode& child : node->children) pending.push_back(&child);
    }
    // The sum is taken in 64 bits and then clamped. For example, 10 nodes give kSchemaRefBudget +
    // 10 × kSchemaRefHopsPerNode, and any sum above UINT32_MAX becomes UINT32_MAX.
    const std::uint64_t budget = kSchemaRefBudget + nodes * kSchemaRefHopsPerNode;
    return budget > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(budget);
}

}  // namespace

void collect_document_violations(const YamlNode& document, const YamlValue& schema, ResolverMode mode,
                                 ViolationList& violations) {
    // Only the boolean `true` skips the copy; a mapping schema with no keywords still goes the
    // full way.
    if (schema.is(ValueKind::Bool) && schema.as_bool()) return;
    const InstancePath root_path;
    std::expected<InstanceNode, ExpansionLimit> copy = expand_aliases_for_validation(document);
    if (!copy) {
        // The refusal is reported once, at the document's own span and the root path, and nothing
        // else is validated.
        violations.add(
            make_schema_violation(document.span, root_path, std::string(schema_messages::kExpansionTooLarge)));
        return;
    }
    // Merge keys are applied before the budget is sized, so merged pairs count as nodes and are
    // validated like written ones.
    resolve_merge_keys_for_validation(*copy, mode);
    std::uint32_t ref_budget = ref_budget_for(*copy);
    SchemaCaches caches;
    // ref_budget and caches live on this frame and every nested step gets pointers to them, so all
    // steps draw down one budget and share compiled patterns and reference results.
    const SchemaShared shared{.root = &schema, .ref_budget = &ref_budget, .mode = mode, .caches = &caches};
    validate_node_against_schema(ValidationContext{*copy, schema, root_path, copy->span, shared, violations});
}

std::expected<void, SchemaViolation> validate_document(const YamlNode& document, const YamlValue& schema,
                                                       ResolverMode mode) {
    // It keeps one finding, so the one returned is the first in the validator's fixed order.
    ViolationList violations(1);
    collect_document_violations(document, schema, mode, violations);
    if (violations.empty()) return {};
    return std::unexpected(violations.kept().front());
}

}  // namespace ostrel
