// Directive expansion: the walk that finds directive tags in node trees and
// replaces each tagged node by what its directive produces, and the entry
// that composes the loaded text and expands its documents.
//
// The seven directives, by exact tag text, each enabled by one flag of the
// context:
//     !include and the four !include_dir_*    includes
//     !secret                                 secrets
//     !env_var                                env_var
// A tagged node whose flag is off keeps its tag and is walked like any
// other node, so a directive below it still expands. A directive node is
// replaced by its result: its anchor, comments and layout (and on a
// document root, what stands before the document) go into the result's
// source (`IncludeSource::marks`), for writing the directive back as it was
// written; the result keeps its own (an included file's root: that file's).
// An alias to an anchor written on a directive reads None. Mapping keys are
// never expanded, whatever their tag.
//
// Trees nest far deeper once expanded than the composer allows in one file
// (50 included files of 1000 levels each): the walk over one tree keeps its
// own work list, and only a directive that loads and expands further
// documents recurses, through the stack guard, one level per include level.
//
// The first failure ends the walk and is returned; nothing of the partly
// expanded tree is kept by the caller.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "directives/include_context.hpp"
#include "nodes/yaml_node.hpp"

namespace ostrel {

// `node` with every directive in it expanded.
std::expected<YamlNode, IncludeError> expand_directives(IncludeContext& context, YamlNode node,
                                                        const IncludeChain& chain);

// The same, entered through the stack guard: used wherever a handler expands
// the documents it loaded.
std::expected<YamlNode, IncludeError> expand_node_guarded(IncludeContext& context, YamlNode node,
                                                          const IncludeChain& chain);

// The argument of an include directive: the scalar's text as written (not
// trimmed) when it holds more than Unicode white space; else "{tag} needs an
// argument", without a position, against the directive's file.
std::expected<std::string, IncludeError> directive_argument(const IncludeContext& context, const YamlNode& node,
                                                            std::string_view tag, const IncludeChain& chain);

// Registers `text` as file 0 (under `root_path`, else include_dir joined with
// "<root>"), composes it and expands every document with an empty chain.
// The documents borrow texts of the context's file table.
std::expected<std::vector<YamlNode>, IncludeError> expand_root_source(IncludeContext& context, std::string_view text,
                                                                      const std::optional<std::string>& root_path);

}  // namespace ostrel
