#include "directives/directive_expansion.hpp"

#include <utility>

#include "common/fill_message.hpp"
#include "common/stack_guard.hpp"
#include "common/unicode_words.hpp"
#include "directives/dir_directives.hpp"
#include "directives/directive_results.hpp"
#include "directives/env_var_directive.hpp"
#include "directives/include_directive.hpp"
#include "directives/messages.hpp"
#include "common/path_bytes.hpp"
#include "directives/secret_directive.hpp"
#include "nodes/composer.hpp"

namespace ostrel {
namespace {

namespace msg = directive_messages;

using Handler = std::expected<YamlNode, IncludeError> (*)(IncludeContext&, const YamlNode&, const IncludeChain&);

// The handler of the directive `node` stands for, or nullptr when it is no
// directive or its flag is off.
Handler directive_handler(const IncludeContext& context, const YamlNode& node) {
    if (!node.tag) return nullptr;
    std::string_view tag = *node.tag;
    if (tag == "!secret") return context.secrets ? resolve_secret : nullptr;
    if (tag == "!env_var") return context.env_var ? resolve_env_var : nullptr;
    if (!context.includes) return nullptr;
    if (tag == "!include") return expand_include;
    if (tag == "!include_dir_list") return expand_include_dir_list;
    if (tag == "!include_dir_named") return expand_include_dir_named;
    if (tag == "!include_dir_merge_list") return expand_include_dir_merge_list;
    if (tag == "!include_dir_merge_named") return expand_include_dir_merge_named;
    return nullptr;
}

// Expands the tree below `root` in place, in document order: a directive
// node is replaced by its result (whose content its handler has expanded
// already), any other node's children are visited. Child lists never change
// size here, so the addresses on the work list stay valid.
std::expected<void, IncludeError> expand_in_place(IncludeContext& context, YamlNode& root, const IncludeChain& chain) {
    std::vector<YamlNode*> work{&root};
    while (!work.empty()) {
        YamlNode* node = work.back();
        work.pop_back();
        if (Handler handler = directive_handler(context, *node)) {
            // Handlers that load files expand their documents, which may
            // hold directives in turn: one level of recursion per file.
            std::expected<YamlNode, IncludeError> result =
                with_stack_guard([&] { return handler(context, *node, chain); });
            if (!result) return std::unexpected(std::move(result.error()));
            // What was written with the directive stays with it: the writer
            // puts it back on the directive's line.
            if (result->source) keep_directive_marks(*result, *node);
            *node = std::move(*result);
            continue;
        }
        if (node->is(NodeType::Sequence)) {
            NodeItems& items = node->items();
            for (auto it = items.rbegin(); it != items.rend(); ++it) work.push_back(&*it);
        } else if (node->is(NodeType::Mapping)) {
            NodePairs& pairs = node->pairs();
            for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) work.push_back(&it->value);
        }
    }
    return {};
}

}  // namespace

std::expected<YamlNode, IncludeError> expand_directives(IncludeContext& context, YamlNode node,
                                                        const IncludeChain& chain) {
    if (auto done = expand_in_place(context, node, chain); !done) return std::unexpected(std::move(done.error()));
    return node;
}

std::expected<YamlNode, IncludeError> expand_node_guarded(IncludeContext& context, YamlNode node,
                                                          const IncludeChain& chain) {
    return with_stack_guard([&] { return expand_directives(context, std::move(node), chain); });
}

std::expected<std::string, IncludeError> directive_argument(const IncludeContext& context, const YamlNode& node,
                                                            std::string_view tag, const IncludeChain& chain) {
    if (std::optional<std::string_view> text = scalar_text(node)) {
        if (skip_unicode_spaces(*text, 0) < text->size()) return std::string(*text);
    }
    return std::unexpected(make_include_error(IncludeErrorKind::InvalidDirective,
                                              fill_message(msg::kNeedsArgument, {tag}),
                                              file_path_for_id(context, node.span.file_id), chain));
}

std::expected<std::vector<YamlNode>, IncludeError> expand_root_source(IncludeContext& context, std::string_view text,
                                                                      const std::optional<std::string>& root_path) {
    std::string path = root_path ? *root_path : join_path(context.include_dir, "<root>");
    std::uint32_t id = register_file(context, path, std::string(text));
    // Compose the table's copy: the trees borrow it.
    auto documents = parse_roundtrip_file(context.files.sources[id], id);
    if (!documents) {
        return std::unexpected(make_include_error(IncludeErrorKind::FileParse, std::move(documents.error().message),
                                                  std::move(path), {}, documents.error().span));
    }
    const IncludeChain chain;
    for (YamlNode& document : *documents) {
        if (auto done = expand_in_place(context, document, chain); !done) {
            return std::unexpected(std::move(done.error()));
        }
    }
    return std::move(*documents);
}

}  // namespace ostrel
