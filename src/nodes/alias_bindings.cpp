#include "nodes/alias_bindings.hpp"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/hash.hpp"

namespace ostrel {

AliasBindings AliasBindings::of_document(const YamlNode& root) {
    AliasBindings bindings;
    // Per file, name -> the definition completed last so far. A document
    // expanded from included files holds the nodes of several files, each
    // composed on its own: an alias names an anchor of its own file.
    std::unordered_map<std::uint32_t, SeededMap<std::string_view, const YamlNode*>> known;
    // The work list holds nodes to enter and, below an anchored node's
    // children, the node again to register once its content is done.
    struct Step {
        const YamlNode* node;
        bool done;
    };
    std::vector<Step> work{{&root, false}};
    while (!work.empty()) {
        const Step step = work.back();
        work.pop_back();
        const YamlNode& node = *step.node;
        if (step.done) {
            known[node.span.file_id].insert_or_assign(std::string_view(*node.anchor), &node);
            continue;
        }
        if (node.is(NodeType::Alias)) {
            ++bindings.alias_count_;
            auto& in_file = known[node.span.file_id];
            auto found = in_file.find(node.alias_name().view());
            if (found != in_file.end()) bindings.definitions_.emplace(&node, found->second);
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

}  // namespace ostrel
