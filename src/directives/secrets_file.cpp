#include "directives/secrets_file.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/fill_message.hpp"
#include "common/hash.hpp"
#include "common/limits.hpp"
#include "directives/messages.hpp"
#include "directives/syntax_fault_kind.hpp"
#include "nodes/composer.hpp"

namespace ostrel {
namespace {

namespace msg = directive_messages;

// Alias node -> the definition it names: the nearest one completed before
// it, as the composer (and the loaded values) bind aliases.
using AliasBindings = std::unordered_map<const YamlNode*, const YamlNode*>;

AliasBindings bind_aliases(const YamlNode& root) {
    AliasBindings bindings;
    SeededMap<std::string_view, const YamlNode*> latest;
    // A definition counts once its node is complete: entries marked `done`
    // register the anchor after the children were visited.
    struct Step {
        const YamlNode* node;
        bool done;
    };
    std::vector<Step> work{{&root, false}};
    while (!work.empty()) {
        Step step = work.back();
        work.pop_back();
        const YamlNode& node = *step.node;
        if (step.done) {
            latest.insert_or_assign(std::string_view(*node.anchor), &node);
            continue;
        }
        if (node.is(NodeType::Alias)) {
            auto found = latest.find(node.alias_name().view());
            if (found != latest.end()) bindings.emplace(&node, found->second);
            continue;
        }
        if (node.anchor) work.push_back({&node, true});
        if (node.is(NodeType::Sequence)) {
            const auto& items = node.items();
            for (auto it = items.rbegin(); it != items.rend(); ++it) work.push_back({&*it, false});
        } else if (node.is(NodeType::Mapping)) {
            const auto& pairs = node.pairs();
            for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
                work.push_back({&it->value, false});
                work.push_back({&it->key, false});
            }
        }
    }
    return bindings;
}

// An empty node at the start of the one it stands for.
YamlNode placeholder_for(const YamlNode& node) {
    YamlNode placeholder;
    placeholder.span = node.span;
    placeholder.end_offset = node.span.offset;
    placeholder.end_line = node.span.line;
    placeholder.end_column = node.span.column;
    return placeholder;
}

// Everything of a node but its children and its anchor.
YamlNode copy_without_anchor(const YamlNode& from) {
    YamlNode to;
    switch (from.type()) {
        case NodeType::Scalar: to.kind = ScalarContent{from.scalar().text, from.scalar().style}; break;
        case NodeType::Sequence: to.kind = SequenceContent{}; break;
        case NodeType::Mapping: to.kind = MappingContent{}; break;
        case NodeType::Alias: to.kind = AliasContent{from.alias_name()}; break;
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

// Copies of stored values, aliases expanded, anchors dropped. Nodes copied
// through an alias draw on one budget per file; nodes written in the value
// itself are bounded by the file's size and draw on nothing.
class SelfContainedCopier {
public:
    explicit SelfContainedCopier(const YamlNode& root) : bindings_(bind_aliases(root)) {}

    YamlNode copy(const YamlNode& value) {
        YamlNode root;
        std::vector<Task> work{{&value, &root, 0}};
        while (!work.empty()) {
            Task task = work.back();
            work.pop_back();
            fill(task, work);
        }
        return root;
    }

private:
    struct Task {
        const YamlNode* from;
        YamlNode* to;
        std::uint32_t alias_depth;  // aliases followed to reach `from`
    };

    // Copies `task.from` into `task.to` and queues its children; the child
    // lists are sized first, so the queued addresses stay valid.
    void fill(Task task, std::vector<Task>& work) {
        const YamlNode* from = task.from;
        std::uint32_t depth = task.alias_depth;
        for (;;) {
            if (depth > 0) {
                if (depth > kSecretAliasDepth || budget_ == 0) {
                    *task.to = placeholder_for(*from);
                    return;
                }
                --budget_;
            }
            if (!from->is(NodeType::Alias)) break;
            auto bound = bindings_.find(from);
            if (bound == bindings_.end()) {
                *task.to = placeholder_for(*from);
                return;
            }
            from = bound->second;
            ++depth;
        }
        *task.to = copy_without_anchor(*from);
        if (from->is(NodeType::Sequence)) {
            auto& items = task.to->items();
            items.resize(from->items().size());
            for (std::size_t i = items.size(); i-- > 0;) work.push_back({&from->items()[i], &items[i], depth});
        } else if (from->is(NodeType::Mapping)) {
            auto& pairs = task.to->pairs();
            pairs.resize(from->pairs().size());
            for (std::size_t i = pairs.size(); i-- > 0;) {
                work.push_back({&from->pairs()[i].value, &pairs[i].value, depth});
                work.push_back({&from->pairs()[i].key, &pairs[i].key, depth});
            }
        }
    }

    AliasBindings bindings_;
    std::uint32_t budget_ = kSecretAliasNodeBudget;
};

// No secrets at all: no content, or a plain null.
bool is_null_document(const YamlNode& root) {
    if (root.is(NodeType::Null)) return true;
    if (!root.is(NodeType::Scalar) || root.tag || root.scalar().style != ScalarStyle::Plain) return false;
    std::string_view text = root.scalar().text.view();
    return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string one_based(std::uint32_t value) { return std::to_string(static_cast<std::uint64_t>(value) + 1); }

IncludeError secrets_file_error(std::string message, const std::string& path) {
    return make_include_error(IncludeErrorKind::InvalidDirective, std::move(message), path, {});
}

}  // namespace

bool node_has_secret_tag(const YamlNode& node) {
    std::vector<const YamlNode*> work{&node};
    while (!work.empty()) {
        const YamlNode* current = work.back();
        work.pop_back();
        if (current->tag && *current->tag == "!secret") return true;
        if (current->is(NodeType::Sequence)) {
            for (const YamlNode& item : current->items()) work.push_back(&item);
        } else if (current->is(NodeType::Mapping)) {
            for (const NodePair& pair : current->pairs()) {
                work.push_back(&pair.key);
                work.push_back(&pair.value);
            }
        }
    }
    return false;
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
    SelfContainedCopier copier(root);
    bool logger_warned = false;
    for (const NodePair& pair : root.pairs()) {
        // Checked on the copy: what an alias brings in counts too.
        YamlNode value = copier.copy(pair.value);
        if (node_has_secret_tag(value)) {
            return std::unexpected(secrets_file_error(std::string(msg::kSecretInSecretsFile), path));
        }
        if (!pair.key.is(NodeType::Scalar)) continue;
        std::string_view name = pair.key.scalar().text.view();
        if (name == "logger") {
            bool debug = value.is(NodeType::Scalar) && equals_ignoring_ascii_case(value.scalar().text.view(), "debug");
            if (!debug && !logger_warned) {
                context.warnings.emplace_back(msg::kLoggerWarning);
                logger_warned = true;
            }
            continue;
        }
        map.insert_or_assign(std::string(name), std::move(value));
    }
    return map;
}

}  // namespace ostrel
