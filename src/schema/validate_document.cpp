#include "schema/validate_document.hpp"

#include <string>

#include "common/limits.hpp"
#include "schema/merge_for_validation.hpp"
#include "schema/schema_messages.hpp"
#include "schema/validation_copy.hpp"
#include "schema/validator.hpp"

namespace ostrel {

void collect_document_violations(const YamlNode& document, const YamlValue& schema, bool yaml11,
                                 ViolationList& violations) {
    if (schema.is(ValueKind::Bool) && schema.as_bool()) return;
    const InstancePath root_path;
    std::expected<InstanceNode, ExpansionLimit> copy = expand_aliases_for_validation(document);
    if (!copy) {
        violations.add(
            make_schema_violation(document.span, root_path, std::string(schema_messages::kExpansionTooLarge)));
        return;
    }
    resolve_merge_keys_for_validation(*copy, yaml11);
    std::uint32_t ref_budget = kSchemaRefBudget;
    SchemaCaches caches;
    const SchemaShared shared{&schema, &ref_budget, 0, yaml11, &caches};
    validate_node_against_schema(ValidationContext{*copy, schema, root_path, copy->span, shared, violations});
}

std::expected<void, SchemaViolation> validate_document(const YamlNode& document, const YamlValue& schema, bool yaml11) {
    ViolationList violations(1);
    collect_document_violations(document, schema, yaml11, violations);
    if (violations.empty()) return {};
    return std::unexpected(violations.kept().front());
}

}  // namespace ostrel
