#include "nodes/alias_bindings.hpp"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/hash.hpp"

namespace ostrel {

AliasBindings AliasBindings::of_document(const YamlNode& root) {
    AliasBindings bindings;
    struct Known {
        BoundAnchor anchor;
        bool in_secret;
    };
    // Per file, name -> the definition completed last so far. A document
    // expanded from included files holds the nodes of several files, each
    // composed on its own: an alias names an anchor of its own file.
    std::unordered_map<std::uint32_t, SeededMap<std::string_view, Known>> known;
    // The work list holds nodes to enter and, below an anchored node's
    // children, the node again to register once its content is done.
    struct Step {
        const YamlNode* node;
        bool done;
        bool in_secret;  // the node lies inside a secret's value
    };
    std::vector<Step> work{{&root, false, false}};
    while (!work.empty()) {
        const Step step = work.back();
        work.pop_back();
        const YamlNode& node = *step.node;
        if (step.done) {
            if (node.anchor) {
                known[node.span.file_id].insert_or_assign(std::string_view(*node.anchor),
                                                          Known{{&node, false}, step.in_secret});
            }
            // The directive's own anchor, in the file that holds the
            // directive, completes with it.
            if (const std::string* on_directive = directive_anchor(node)) {
                known[directive_span(node).file_id].insert_or_assign(std::string_view(*on_directive),
                                                                        Known{{&node, true}, step.in_secret});
            }
            continue;
        }
        ++bindings.node_count_;
        if (node.is(NodeType::Alias)) {
            ++bindings.alias_count_;
            auto& in_file = known[node.span.file_id];
            auto found = in_file.find(node.alias_name().view());
            if (found != in_file.end()) {
                bindings.definitions_.emplace(&node, Definition{found->second.anchor, found->second.in_secret});
            }
            continue;
        }
        const bool in_secret = step.in_secret || holds_secret_value(node);
        if (node.anchor || directive_anchor(node)) work.push_back({&node, true, in_secret});
        if (node.is(NodeType::Sequence)) {
            const auto& items = node.items();
            for (auto it = items.rbegin(); it != items.rend(); ++it) work.push_back({&*it, false, in_secret});
        } else if (node.is(NodeType::Mapping)) {
            const auto& pairs = node.pairs();
            for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
                work.push_back({&it->value, false, in_secret});
                work.push_back({&it->key, false, in_secret});
            }
        }
    }
    return bindings;
}

}  // namespace ostrel
