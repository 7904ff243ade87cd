// The one entry of the directive expansion: a loaded text composed and every
// directive in it expanded, under the options of one load call.
//
//     DirectiveOptions options;
//     options.include_dir = dir;          // nothing: "."
//     options.root_path = path;           // nothing: include_dir + "/<root>"
//     options.includes = true;            // OPT_INCLUDES, ...
//     auto loaded = load_with_directives(text, std::move(options));
//     if (!loaded) raise(loaded.error());  // an IncludeError
//     // loaded->documents borrow texts of loaded->files: keep them together.
//
// The text is file 0 of the file table whatever happens. Warnings and missing
// names come back for the caller to report after a successful load (secrets
// first, then variables); on failure they are dropped with the rest.
//
// Everything runs on the calling thread and reads files and the environment:
// a Python caller holds the interpreter lock throughout.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "directives/env_lookup.hpp"
#include "directives/include_context.hpp"
#include "nodes/yaml_node.hpp"

namespace ostrel {

struct DirectiveOptions {
    std::optional<std::string> include_dir;  // the include root; nothing: "."
    std::optional<std::string> root_path;    // the loaded text's path
    bool includes = false;                   // !include, !include_dir_*
    bool secrets = false;                    // !secret (listings then skip secrets.yaml)
    bool env_var = false;                    // !env_var
    bool dir_recursive = false;              // directory listings enter sub-directories
    bool secret_lenient = false;             // a missing secret becomes null and is recorded
    bool env_lenient = false;                // a missing variable becomes null and is recorded
    EnvReader read_env;                      // empty: the process environment
};

struct DirectiveLoad {
    // Declared first, freed last: the documents borrow its texts.
    FileTable files;
    std::vector<YamlNode> documents;
    std::vector<std::string> warnings;
    std::vector<MissingName> missing_secrets;
    std::vector<MissingName> missing_env_vars;
};

std::expected<DirectiveLoad, IncludeError> load_with_directives(std::string_view text, DirectiveOptions options);

}  // namespace ostrel
