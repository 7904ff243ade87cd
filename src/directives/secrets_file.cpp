/*
 * Reads one secrets.yaml into a map from name to stored value. The file is composed from the file
 * table; an empty or null document gives an empty map, and any other root must be a mapping. Each
 * value is copied through expand_aliases with StoredValueBuilder, which drops anchors and replaces
 * aliases by their targets under one budget for the whole file. A copy holding a `!secret` tag
 * fails the file. A `logger` entry is only checked and never stored, and entries with non-scalar
 * keys are skipped.
 */
#include "directives/secrets_file.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/fill_message.hpp"
#include "common/limits.hpp"
#include "directives/messages.hpp"
#include "directives/syntax_fault_kind.hpp"
#include "nodes/alias_bindings.hpp"
#include "nodes/alias_expansion.hpp"
#include "nodes/composer.hpp"
#include "nodes/tree_walk.hpp"

namespace ostrel {
namespace {

namespace msg = directive_messages;

// Stored values: copies without anchors, aliases expanded.
struct StoredValueBuilder {
    using Node = YamlNode;

    Node leaf(const YamlNode& node, bool) { return copy_without_anchor(node); }
    Node collection(const YamlNode& node, bool) {
        YamlNode copy = copy_without_anchor(node);
        if (node.is(NodeType::Sequence)) {
            // Room for the children that add_item and add_pair append as expand_aliases walks the
            // original.
            copy.items().reserve(node.items().size());
        } else {
            copy.pairs().reserve(node.pairs().size());
        }
        return copy;
    }
    void add_item(Node& sequence, Node item) { sequence.items().push_back(std::move(item)); }
    void add_pair(Node& mapping, Node key, Node value) {
        mapping.pairs().push_back(NodePair{std::move(key), std::move(value)});
    }
    // An empty node at the start of the alias.
    Node unbound(const YamlNode& alias, bool) {
        // An alias the expansion cannot bind becomes a null node of zero width: its end is set
        // equal to its start.
        YamlNode placeholder;
        placeholder.span = alias.span;
        placeholder.end_offset = alias.span.offset;
        placeholder.end_line = alias.span.line;
        placeholder.end_column = alias.span.column;
        return placeholder;
    }
    void stands_for(Node&, const YamlNode&) {}

    // Everything of a node but its children and its anchor.
    static YamlNode copy_without_anchor(const YamlNode& from) {
        YamlNode to;
        switch (from.type()) {
            // Scalars keep text and style, and collections start empty and receive children
            // through the builder; Alias and Null both leave the default content.
            case NodeType::Scalar: to.kind = ScalarContent{from.scalar().text, from.scalar().style}; break;
            case NodeType::Sequence: to.kind = SequenceContent{}; break;
            case NodeType::Mapping: to.kind = MappingContent{}; break;
            case NodeType::Alias:  // the expansion replaces aliases
            case NodeType::Null: break;
        }
        to.span = from.span;
        to.end_offset = from.end_offset;
        to.end_line = from.end_line;
        to.end_column = from.end_column;
        to.tag = from.tag;
        to.comments = from.comments;
        to.style = from.style;
        to.source = from.source;
        to.synthetic = from.synthetic;
        to.explicit_key = from.explicit_key;
        return to;
    }
};

// No secrets at all: no content, or a plain null.
bool is_null_document(const YamlNode& root) {
    if (root.is(NodeType::Null)) return true;
    // Only an untagged plain scalar can count as null: a quoted "null" or a tagged scalar is a
    // real value and reaches the not-a-dictionary error.
    if (!root.is(NodeType::Scalar) || root.tag || root.scalar().style != ScalarStyle::Plain) return false;
    std::string_view text = root.scalar().text.view();
    return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only A to Z are folded, so "DEBUG" and "Debug" match "debug", while any other byte,
        // UTF-8 included, must match exactly.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The value is widened to 64 bits before adding one, so a line of 4294967295 prints as 4294967296
// instead of wrapping to 0.
std::string one_based(std::uint32_t value) { return std::to_string(static_cast<std::uint64_t>(value) + 1); }

IncludeError secrets_file_error(std::string message, const std::string& path) {
    return make_include_error(IncludeErrorKind::InvalidDirective, std::move(message), path, {});
}

}  // namespace

bool node_has_secret_tag(const YamlNode& node) {
    return any_node(node, [](const YamlNode& at) { return at.tag && *at.tag == "!secret"; });
}

std::expected<SecretsMap, IncludeError> parse_secrets_file(IncludeContext& context, std::uint32_t file_id) {
    const std::string& path = context.files.paths[file_id];
    auto documents = parse_roundtrip_file(context.files.sources[file_id], file_id);
    if (!documents) {
        // The kind and the position only: the message would quote the file.
        const ComposeError& error = documents.error();
        return std::unexpected(secrets_file_error(
            fill_message(msg::kInvalidSecretsFile, {syntax_fault_kind(error.message), one_based(error.span.line),
                                                    one_based(error.span.column)}),
            path));
    }
    SecretsMap map;
    if (documents->empty() || is_null_document(documents->front())) return map;
    const YamlNode& root = documents->front();
    if (!root.is(NodeType::Mapping)) {
        return std::unexpected(secrets_file_error(std::string(msg::kSecretsNotDictionary), path));
    }
    const AliasBindings bindings = AliasBindings::of_document(root);
    // One budget for all the values of the file.
    ExpansionLimits limits{budget_beyond(bindings.node_count(), kAliasCopyBudget), kMaxAliasHops};
    StoredValueBuilder builder;
    bool logger_warned = false;
    for (const NodePair& pair : root.pairs()) {
        std::expected<YamlNode, ExpansionLimit> copied = expand_aliases(pair.value, bindings, limits, builder);
        if (!copied) {
            // A non-scalar key has no name to quote, so the general too-large message is used.
            if (!pair.key.is(NodeType::Scalar)) {
                return std::unexpected(secrets_file_error(std::string(msg::kSecretsValueTooLarge), path));
            }
            return std::unexpected(secrets_file_error(
                fill_message(msg::kSecretTooLarge, {pair.key.scalar().text.view()}), path));
        }
        // Checked on the copy: what an alias brings in counts too.
        YamlNode value = std::move(*copied);
        if (node_has_secret_tag(value)) {
            return std::unexpected(secrets_file_error(std::string(msg::kSecretInSecretsFile), path));
        }
        // Non-scalar keys are skipped only after expansion and the tag check, so their values
        // still use up budget and can still fail the file.
        if (!pair.key.is(NodeType::Scalar)) continue;
        std::string_view name = pair.key.scalar().text.view();
        if (name == "logger") {
            bool debug = value.is(NodeType::Scalar) && equals_ignoring_ascii_case(value.scalar().text.view(), "debug");
            // The warning is raised at most once per file, even when `logger` appears more than
            // once.
            if (!debug && !logger_warned) {
                context.warnings.emplace_back(msg::kLoggerWarning);
                logger_warned = true;
            }
            continue;
        }
        // With insert_or_assign, a name repeated in the file keeps its last value.
        map.insert_or_assign(std::string(name), std::move(value));
    }
    return map;
}

}  // namespace ostrel
