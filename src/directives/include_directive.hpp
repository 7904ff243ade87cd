// `!include path`: the first document of a YAML file, relative to the file
// holding the directive, confined to the include root.
//
// The steps run in a fixed order, and the order is behaviour (which error a
// bad include reports): the argument, the depth of the chain, the base
// directory, resolution and confinement, the cycle test, the load (the
// per-call counter grows before the read), the expansion of the document,
// and its source record. An empty file gives an empty mapping at the
// directive. Each inclusion reads and composes its file again: the per-call
// load limit is what bounds a fan-out.
#pragma once

#include <cstdint>
#include <expected>
#include <string_view>
#include <vector>

#include "directives/include_context.hpp"
#include "nodes/yaml_node.hpp"

namespace ostrel {

struct LoadedFile {
    std::uint32_t file_id = 0;
    std::vector<YamlNode> documents;  // borrow the file table's text
};

// Counts the load, reads the file at the resolved `path` (confined), registers
// it and composes it. `argument` is what messages quote; `directive_file_id`
// the file holding the directive.
std::expected<LoadedFile, IncludeError> load_included_file(IncludeContext& context, std::string_view path,
                                                           std::string_view argument, std::uint32_t directive_file_id,
                                                           const IncludeChain& chain);

// The chain for the content of the file at `path`, included by a directive on
// `line`: `chain` with that frame appended.
IncludeChain content_chain(const IncludeChain& chain, std::string_view path, std::uint32_t line);

std::expected<YamlNode, IncludeError> expand_include(IncludeContext& context, const YamlNode& node,
                                                     const IncludeChain& chain);

}  // namespace ostrel
