/*
 * Builds one include context from the options, expands the root text through it, and on success
 * returns the documents with the context's file table, warnings and missing names. On failure the
 * context, and everything it gathered, is dropped with it.
 */
#include "directives/directive_load.hpp"

#include <utility>

#include "directives/directive_expansion.hpp"

namespace ostrel {

std::expected<DirectiveLoad, IncludeError> load_with_directives(std::string_view text, DirectiveOptions options) {
    IncludeContext context = new_include_context(options.include_dir ? std::move(*options.include_dir) : ".",
                                                 options.includes, options.secrets, options.env_var);
    context.dir_recursive = options.dir_recursive;
    context.secret_lenient = options.secret_lenient;
    context.env_lenient = options.env_lenient;
    context.read_env = std::move(options.read_env);

    auto documents = expand_root_source(context, text, options.root_path);
    if (!documents) return std::unexpected(std::move(documents.error()));
    DirectiveLoad loaded;
    loaded.documents = std::move(*documents);
    // Taken out before finish_include_context, which consumes the context and keeps only its file
    // table.
    loaded.warnings = std::move(context.warnings);
    loaded.missing_secrets = std::move(context.missing_secrets);
    loaded.missing_env_vars = std::move(context.missing_env_vars);
    loaded.files = finish_include_context(std::move(context));
    return loaded;
}

}  // namespace ostrel
