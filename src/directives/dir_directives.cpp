/*
 * Builds the four directory directives. Each one first runs list_directive_files: it reads the
 * argument, checks the include depth, resolves the path and lists the YAML files. Each listed file
 * is then loaded like an included file, and its documents are expanded with expand_node_guarded
 * under a chain that names that file. The result is a sequence (list forms) or a mapping (named
 * forms) placed at the directive, with an include source built from the tag and argument. The
 * merge forms post-process the collected items or pairs. The argument comes back through an
 * out-parameter so finish_result can record it.
 */
#include "directives/dir_directives.hpp"

#include <string>
#include <utility>
#include <vector>

#include "directives/dir_listing.hpp"
#include "directives/directive_expansion.hpp"
#include "directives/directive_results.hpp"
#include "directives/include_directive.hpp"
#include "directives/include_files.hpp"
#include "directives/utf8_text.hpp"

namespace ostrel {
namespace {

// Each tag text also goes into error messages and into the result's include source.
constexpr std::string_view kListTag = "!include_dir_list";
constexpr std::string_view kNamedTag = "!include_dir_named";
constexpr std::string_view kMergeListTag = "!include_dir_merge_list";
constexpr std::string_view kMergeNamedTag = "!include_dir_merge_named";

struct Listing {
    std::string argument;
    std::vector<ListedFile> files;
};

// The argument, the depth check, resolution, and the listing of what the
// argument names. `tag` is what a missing argument's message names.
std::expected<Listing, IncludeError> list_directive_files(IncludeContext& context, const YamlNode& node,
                                                          std::string_view tag, const IncludeChain& chain) {
    const std::uint32_t file_id = node.span.file_id;
    auto argument = directive_argument(context, node, tag, chain);
    if (!argument) return std::unexpected(std::move(argument.error()));
    // The depth check comes after the argument is read, so a missing argument is reported ahead of
    // a depth error.
    if (auto depth = check_include_depth(context, file_id, chain); !depth) {
        return std::unexpected(std::move(depth.error()));
    }
    auto resolved = resolve_include_argument(context, *argument, file_id, chain);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    // A resolved path that is no directory yields an empty listing, not an error.
    auto files = list_directive_directory(context, *resolved, *argument, file_id, chain);
    if (!files) return std::unexpected(std::move(files.error()));
    return Listing{std::move(*argument), std::move(*files)};
}

// One listed file loaded, and the chain its content expands with.
struct ListedLoad {
    LoadedFile file;
    IncludeChain chain;
};

std::expected<ListedLoad, IncludeError> load_listed_file(IncludeContext& context, const ListedFile& listed,
                                                         const YamlNode& node, const IncludeChain& chain) {
    // The lossy UTF-8 form of the path is what messages show.
    auto loaded = load_included_file(context, listed.path, utf8_lossy(listed.path), node.span.file_id, chain);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    // The file's content expands under a chain built from the caller's chain, this file's path and
    // the directive's line.
    return ListedLoad{std::move(*loaded), content_chain(chain, listed.path, node.span.line)};
}

// The list's items, before they are placed and given their source.
std::expected<std::vector<YamlNode>, IncludeError> collect_list(IncludeContext& context, const YamlNode& node,
                                                                std::string_view tag, const IncludeChain& chain,
                                                                std::string& argument) {
    auto listing = list_directive_files(context, node, tag, chain);
    if (!listing) return std::unexpected(std::move(listing.error()));
    argument = std::move(listing->argument);
    std::vector<YamlNode> items;
    for (const ListedFile& listed : listing->files) {
        auto loaded = load_listed_file(context, listed, node, chain);
        if (!loaded) return std::unexpected(std::move(loaded.error()));
        // Every document of every file, in listing order. A file with no documents adds no items.
        for (YamlNode& document : loaded->file.documents) {
            auto expanded = expand_node_guarded(context, std::move(document), loaded->chain);
            if (!expanded) return std::unexpected(std::move(expanded.error()));
            items.push_back(std::move(*expanded));
        }
    }
    return items;
}

// The named mapping's pairs, before the mapping is placed and given its source.
std::expected<std::vector<NodePair>, IncludeError> collect_named(IncludeContext& context, const YamlNode& node,
                                                                 std::string_view tag, const IncludeChain& chain,
                                                                 std::string& argument) {
    auto listing = list_directive_files(context, node, tag, chain);
    if (!listing) return std::unexpected(std::move(listing.error()));
    argument = std::move(listing->argument);
    std::vector<NodePair> pairs;
    // Each listed file gives exactly one pair, even an empty file, so the count is known in
    // advance.
    pairs.reserve(listing->files.size());
    for (const ListedFile& listed : listing->files) {
        auto loaded = load_listed_file(context, listed, node, chain);
        if (!loaded) return std::unexpected(std::move(loaded.error()));
        NodePair pair;
        if (loaded->file.documents.empty()) {
            // An empty file maps its stem to an empty mapping that sits at the directive.
            pair.value = new_node_at_directive(MappingContent{}, node);
        } else {
            // Only the first document is expanded and kept; any further documents of the file are
            // dropped unexpanded.
            auto expanded = expand_node_guarded(context, std::move(loaded->file.documents.front()), loaded->chain);
            if (!expanded) return std::unexpected(std::move(expanded.error()));
            pair.value = std::move(*expanded);
        }
        // The key stands at the start of its file.
        pair.key = YamlNode(ScalarContent{Text::own(listed.key), ScalarStyle::SingleQuoted});
        pair.key.span = Span{loaded->file.file_id, 0, 0, 0};
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

// Places the content zero-width at the directive and records which directive and argument produced
// it.
YamlNode finish_result(NodeKind kind, const YamlNode& node, std::string_view tag, std::string_view argument) {
    YamlNode result = new_node_at_directive(std::move(kind), node);
    result.source = make_include_source(tag, argument);
    return result;
}

}  // namespace

// Exact match only: "!include" and every other tag give false.
bool is_directory_directive(std::string_view tag) noexcept {
    return tag == kListTag || tag == kNamedTag || tag == kMergeListTag || tag == kMergeNamedTag;
}

std::expected<YamlNode, IncludeError> expand_include_dir_list(IncludeContext& context, const YamlNode& node,
                                                              const IncludeChain& chain) {
    std::string argument;
    auto items = collect_list(context, node, kListTag, chain, argument);
    if (!items) return std::unexpected(std::move(items.error()));
    return finish_result(SequenceContent{std::move(*items)}, node, kListTag, argument);
}

std::expected<YamlNode, IncludeError> expand_include_dir_named(IncludeContext& context, const YamlNode& node,
                                                               const IncludeChain& chain) {
    std::string argument;
    auto pairs = collect_named(context, node, kNamedTag, chain, argument);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    return finish_result(MappingContent{std::move(*pairs)}, node, kNamedTag, argument);
}

std::expected<YamlNode, IncludeError> expand_include_dir_merge_list(IncludeContext& context, const YamlNode& node,
                                                                    const IncludeChain& chain) {
    std::string argument;
    auto items = collect_list(context, node, kMergeListTag, chain, argument);
    if (!items) return std::unexpected(std::move(items.error()));
    std::vector<YamlNode> merged;
    // Only a lower bound, since splicing a sequence can add more than one item.
    merged.reserve(items->size());
    for (YamlNode& item : *items) {
        // Only one level is spliced. Items a, [b, [c]] and d become a, b, [c], d.
        if (item.is(NodeType::Sequence)) {
            // Spliced in: the sequence's own anchor, tag, comments and source go.
            for (YamlNode& inner : item.items()) merged.push_back(std::move(inner));
        } else {
            merged.push_back(std::move(item));
        }
    }
    return finish_result(SequenceContent{std::move(merged)}, node, kMergeListTag, argument);
}

std::expected<YamlNode, IncludeError> expand_include_dir_merge_named(IncludeContext& context, const YamlNode& node,
                                                                     const IncludeChain& chain) {
    std::string argument;
    auto pairs = collect_named(context, node, kMergeNamedTag, chain, argument);
    if (!pairs) return std::unexpected(std::move(pairs.error()));
    std::vector<NodePair> merged;
    for (NodePair& pair : *pairs) {
        // File stems go; a file whose document is no mapping adds nothing.
        if (!pair.value.is(NodeType::Mapping)) continue;
        // Equal keys from different files are all kept, in listing order: two files that both map
        // `x` give two `x` pairs.
        for (NodePair& inner : pair.value.pairs()) merged.push_back(std::move(inner));
    }
    return finish_result(MappingContent{std::move(merged)}, node, kMergeNamedTag, argument);
}

}  // namespace ostrel
