#include "nodes/scalar_key.hpp"

#include "nodes/anchor_table.hpp"

namespace ostrel {

const YamlNode& alias_key_as_read(const YamlNode& key, AnchorTable& anchors) {
    const YamlNode* definition = anchors.definition(key);
    if (!definition) {
        // What converting an alias bound to nothing gives: null.
        static const YamlNode nothing;
        return nothing;
    }
    // Bindings lead to anchored nodes, which are never aliases.
    return definition->is_collection() ? key : *definition;
}

}  // namespace ostrel
