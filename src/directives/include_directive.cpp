/*
 * Expands an `!include` node into the first document of the file it names. expand_include checks
 * the argument and the chain depth, resolves and confines the path, and rejects cycles before it
 * loads anything. load_included_file then reads, registers and composes the file. The first
 * document is expanded again with the longer chain from content_chain, so directives inside it see
 * the included file as the innermost frame. The result carries a source record naming the
 * directive, its argument and the loaded file's id.
 */
#include "directives/include_directive.hpp"

#include <string>
#include <utility>

#include "directives/directive_expansion.hpp"
#include "directives/directive_results.hpp"
#include "directives/include_files.hpp"
#include "nodes/composer.hpp"

namespace ostrel {

std::expected<LoadedFile, IncludeError> load_included_file(IncludeContext& context, std::string_view path,
                                                           std::string_view argument, std::uint32_t directive_file_id,
                                                           const IncludeChain& chain) {
    auto id = load_included_text(context, path, argument, directive_file_id, chain);
    if (!id) return std::unexpected(std::move(id.error()));
    auto documents = parse_roundtrip_file(context.files.sources[*id], *id);
    if (!documents) {
        // A compose failure becomes a FileParse error against the included path, keeping the
        // parser's own message and span so the fault points into that file.
        return std::unexpected(make_include_error(IncludeErrorKind::FileParse, std::move(documents.error().message),
                                                  std::string(path), chain, documents.error().span));
    }
    return LoadedFile{*id, std::move(*documents)};
}

IncludeChain content_chain(const IncludeChain& chain, std::string_view path, std::uint32_t line) {
    IncludeChain inner;
    inner.reserve(chain.size() + 1);
    inner = chain;
    // The frame records the included file and the directive's line; check_include_cycle later
    // compares resolved paths against these frame files, which is how a file reaching itself
    // through nested includes is caught.
    inner.push_back(IncludeFrame{std::string(path), line});
    return inner;
}

std::expected<YamlNode, IncludeError> expand_include(IncludeContext& context, const YamlNode& node,
                                                     const IncludeChain& chain) {
    static constexpr std::string_view kTag = "!include";
    const std::uint32_t file_id = node.span.file_id;
    auto argument = directive_argument(context, node, kTag, chain);
    if (!argument) return std::unexpected(std::move(argument.error()));
    if (auto depth = check_include_depth(context, file_id, chain); !depth) {
        return std::unexpected(std::move(depth.error()));
    }
    auto resolved = resolve_include_argument(context, *argument, file_id, chain);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    if (auto cycle = check_include_cycle(*resolved, *argument, chain); !cycle) {
        return std::unexpected(std::move(cycle.error()));
    }
    auto loaded = load_included_file(context, *resolved, *argument, file_id, chain);
    if (!loaded) return std::unexpected(std::move(loaded.error()));

    YamlNode result;
    if (loaded->documents.empty()) {
        result = new_node_at_directive(MappingContent{}, node);
    } else {
        IncludeChain inner = content_chain(chain, *resolved, node.span.line);
        // Only the first document is used and later ones are ignored; the inner chain is passed on
        // so depth and cycle checks inside this content count the file just loaded.
        auto expanded = expand_node_guarded(context, std::move(loaded->documents.front()), inner);
        if (!expanded) return std::unexpected(std::move(expanded.error()));
        result = std::move(*expanded);
    }
    // The document root keeps everything else (its own span, anchor, tag,
    // comments, directives): writing the file back relies on them. A root
    // that was itself a directive keeps that directive behind this one.
    set_outer_source(result, make_include_source(kTag, *argument, loaded->file_id));
    return result;
}

}  // namespace ostrel
