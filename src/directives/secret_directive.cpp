/*
 * Resolves a `!secret` node by name. find_secret searches from the directive's file and calls
 * parse_secrets_file for each secrets file it reads. A found node is deep-copied to the
 * directive's position and tagged with a source record. A missing name either fails or, in lenient
 * mode, is recorded and replaced by a null placeholder.
 */
#include "directives/secret_directive.hpp"

#include <string>
#include <utility>

#include "common/fill_message.hpp"
#include "directives/directive_results.hpp"
#include "directives/messages.hpp"
#include "directives/secrets_file.hpp"
#include "directives/secrets_lookup.hpp"

namespace ostrel {

std::expected<YamlNode, IncludeError> resolve_secret(IncludeContext& context, const YamlNode& node,
                                                     const IncludeChain& chain) {
    std::string_view name = scalar_text(node).value_or(std::string_view());
    auto found = find_secret(context, node.span.file_id, name, parse_secrets_file);
    if (!found) return std::unexpected(std::move(found.error()));
    // The lookup fails only on a bad secrets file; a null pointer means no file defines the name.
    if (*found != nullptr) {
        YamlNode secret = copy_yaml_node(**found);
        place_at_directive(secret, node);
        secret.source = make_include_source("!secret", name);
        return secret;
    }
    std::string file = file_path_for_id(context, node.span.file_id);
    if (context.secret_lenient) {
        // The name, file path and line are queued in context.missing_secrets for the caller to
        // report.
        context.missing_secrets.push_back(MissingName{std::string(name), std::move(file), node.span.line});
        // None in its place, written back as the directive.
        YamlNode missing = new_node_at_directive(NullContent{}, node);
        missing.source = make_include_source("!secret", name);
        return missing;
    }
    return std::unexpected(make_include_error(IncludeErrorKind::SecretNotFound,
                                              fill_message(directive_messages::kSecretNotFound, {name}),
                                              std::move(file), chain, node.span));
}

}  // namespace ostrel
