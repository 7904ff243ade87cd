/*
 * Turns an !env_var node into a single-quoted string at the directive. When the lone name is
 * unset, it gives either a recorded null or an EnvVarNotFound error carrying the directive's
 * position and the include chain.
 */
#include "directives/env_var_directive.hpp"

#include <string>
#include <utility>

#include "common/fill_message.hpp"
#include "directives/directive_results.hpp"
#include "directives/env_lookup.hpp"
#include "directives/messages.hpp"

namespace ostrel {

std::expected<YamlNode, IncludeError> resolve_env_var(IncludeContext& context, const YamlNode& node,
                                                      const IncludeChain& chain) {
    // A non-scalar node reads as blank text and so gives "".
    std::string_view text = scalar_text(node).value_or(std::string_view());
    // An empty context.read_env falls back to the default argument, read_process_env.
    EnvVarValue found = context.read_env ? evaluate_env_var_text(text, context.read_env) : evaluate_env_var_text(text);
    if (found.value) {
        YamlNode result =
            new_node_at_directive(ScalarContent{Text::own(*found.value), ScalarStyle::SingleQuoted}, node);
        result.source = make_include_source("!env_var", text);
        return result;
    }
    std::string file = file_path_for_id(context, node.span.file_id);
    if (context.env_lenient) {
        context.missing_env_vars.push_back(MissingName{std::move(found.name), std::move(file), node.span.line});
        // None in its place, written back as the directive.
        YamlNode missing = new_node_at_directive(NullContent{}, node);
        // The source keeps the original text, so the writer can put the directive back in place of
        // the null.
        missing.source = make_include_source("!env_var", text);
        return missing;
    }
    return std::unexpected(make_include_error(IncludeErrorKind::EnvVarNotFound,
                                              fill_message(directive_messages::kEnvVarNotFound, {found.name}),
                                              std::move(file), chain, node.span));
}

}  // namespace ostrel
