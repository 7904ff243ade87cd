// The state of one directive expansion: the include context of a call, the
// table of every file read during it, the include chain, and the error and
// missing-name records.
//
// One IncludeContext lives for one load call with directives. The expansion
// reads files and fills the FileTable; node spans carry ids into it, and the
// caller keeps the table with the result (file names in positions, writing
// included files back). Everything here is plain C++: the caller runs it with
// the interpreter lock held, as file reading and environment lookups need.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/hash.hpp"
#include "directives/env_lookup.hpp"
#include "nodes/file_table.hpp"
#include "nodes/yaml_node.hpp"

namespace ostrel {

// One file open for expansion: its resolved path, and the 0-based line of the
// directive that included it, in the including file.
struct IncludeFrame {
    std::string file;
    std::uint32_t line = 0;

    friend bool operator==(const IncludeFrame&, const IncludeFrame&) = default;
};

// The include chain, outermost file first. Empty for the loaded text.
using IncludeChain = std::vector<IncludeFrame>;

enum class IncludeErrorKind : std::uint8_t {
    IncludeNotFound = 0,
    CircularInclude = 1,
    IncludeDepth = 2,
    IncludeConfinement = 3,
    SecretNotFound = 4,
    EnvVarNotFound = 5,
    FileParse = 6,
    InvalidDirective = 7,
};

// The one error of the directives. `message` holds neither the file nor the
// chain; the Python side adds them when it raises.
struct IncludeError {
    std::optional<Span> position;
    std::string message;
    std::string file;
    IncludeChain include_stack;
    IncludeErrorKind kind = IncludeErrorKind::IncludeNotFound;
};

IncludeError make_include_error(IncludeErrorKind kind, std::string message, std::string file, IncludeChain chain,
                                std::optional<Span> position = std::nullopt);

// A secret or environment variable that lenient mode let through: reported to
// the caller after a successful expansion.
struct MissingName {
    std::string name;
    std::string file;
    std::uint32_t line = 0;  // 0-based, of the directive
};

// The top-level entries of one secrets.yaml: name to the stored value, the
// last of equal names winning. Names come from files: seeded hashing.
using SecretsMap = SeededMap<std::string, YamlNode>;

struct IncludeContext {
    std::string include_dir;   // as given ("." stands for an absent argument)
    std::string include_root;  // canonical include_dir, else its lexical normal form
    FileTable files;
    std::vector<std::string> warnings;
    std::vector<MissingName> missing_secrets;
    std::vector<MissingName> missing_env_vars;
    // Candidate secrets-file path (keyed by `path_key`, so equal paths meet)
    // to its map; missing, unreadable and out-of-root candidates hold an
    // empty map. Node-based: a found secret stays where it is.
    std::unordered_map<std::string, SecretsMap> secrets_cache;
    std::uint32_t files_loaded = 0;
    bool includes = false;
    bool secrets = false;
    bool env_var = false;
    bool dir_recursive = false;
    bool secret_lenient = false;
    bool env_lenient = false;
    // Where the secrets search of a file starts, by file id: canonicalised
    // once per file, not once per directive.
    std::unordered_map<std::uint32_t, std::string> secret_start_dirs;
    // How `!env_var` reads a variable; empty: the process environment.
    EnvReader read_env;
};

IncludeContext new_include_context(std::string include_dir, bool includes, bool secrets, bool env_var);

// Appends a text read during the call; returns its id (ids count from 0).
std::uint32_t register_file(IncludeContext& context, std::string path, std::string text);

// The registered path of `id`, or `include_dir` for an id past the table.
std::string file_path_for_id(const IncludeContext& context, std::uint32_t id);

// Releases the context, keeping its file table. Take warnings and missing
// names out first.
FileTable finish_include_context(IncludeContext&& context);

// Exactly "!include" and the four directory directives.
bool is_include_tag(const std::optional<std::string>& tag) noexcept;
bool is_include_tag(std::string_view tag) noexcept;

}  // namespace ostrel
