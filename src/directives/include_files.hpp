// Finding and reading an included file: the depth limit, the base directory
// of a directive, resolution and confinement of a path to the include root,
// the cycle test, and reading one included file under the per-call limit.
// The directory directives share all of it with `!include`.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "directives/include_context.hpp"

namespace ostrel {

// Fails when the chain already holds the maximum number of open files.
std::expected<void, IncludeError> check_include_depth(const IncludeContext& context, std::uint32_t file_id,
                                                      const IncludeChain& chain);

// The directory a directive's relative argument starts from: the parent of its
// file's registered path; `include_dir` when that has no parent ("/", "") or
// the id is unknown. A bare registered name has the empty parent: the working
// directory.
std::string include_base_directory(const IncludeContext& context, std::uint32_t file_id);

// `target` resolved and confined to the include root. A canonical path is
// returned when the target exists; otherwise its absolute lexical form (the
// reader then reports why it cannot be read), except that a dangling or
// looping final link fails as "not found" here. `argument` is the text the
// messages quote.
std::expected<std::string, IncludeError> resolve_include_path(const IncludeContext& context, std::string target,
                                                              std::string_view argument, std::uint32_t file_id,
                                                              const IncludeChain& chain);

// A directive's argument joined to its base directory (an absolute argument
// stands alone) and resolved.
std::expected<std::string, IncludeError> resolve_include_argument(const IncludeContext& context,
                                                                  std::string_view argument, std::uint32_t file_id,
                                                                  const IncludeChain& chain);

// Fails when a file of the chain is `resolved` (compared by components).
std::expected<void, IncludeError> check_include_cycle(std::string_view resolved, std::string_view argument,
                                                      const IncludeChain& chain);

// Counts one included-file load against the per-call limit, reads the file at
// `path` (confined to the root) and registers it; returns the new file id.
// The counter grows before the read. `directive_file_id` is the file holding
// the directive, which a confinement failure is reported against.
std::expected<std::uint32_t, IncludeError> load_included_text(IncludeContext& context, std::string_view path,
                                                              std::string_view argument,
                                                              std::uint32_t directive_file_id,
                                                              const IncludeChain& chain);

}  // namespace ostrel
