#include "roundtrip/written_nesting.hpp"

#include <utility>
#include <vector>

#include "common/limits.hpp"

namespace ostrel {

namespace {

// The level at which the node that `path` leads to from `root` holds its
// entries' parent in its file: 1 for a root, or for a node a directive
// produced (the root of its own file), else one below its parent.
std::uint32_t content_level(const YamlNode& root, std::span<const PathSegment> path) {
    const YamlNode* at = &root;
    std::uint32_t level = 1;
    for (const PathSegment& segment : path) {
        at = step_path(*at, segment);
        if (!at) break;  // the caller's path resolves; this keeps the walk safe
        level = at->source ? 1 : level + 1;
    }
    return level;
}

}  // namespace

std::uint32_t written_height(const YamlNode& node) {
    std::uint32_t height = 0;
    std::vector<std::pair<const YamlNode*, std::uint32_t>> work{{&node, 1}};
    while (!work.empty()) {
        const auto [at, level] = work.back();
        work.pop_back();
        height = std::max(height, level);
        // A directive's content lies in a file of its own.
        if (at->source) continue;
        if (at->is(NodeType::Sequence)) {
            for (const YamlNode& item : at->items()) work.emplace_back(&item, level + 1);
        } else if (at->is(NodeType::Mapping)) {
            for (const NodePair& pair : at->pairs()) {
                work.emplace_back(&pair.key, level + 1);
                work.emplace_back(&pair.value, level + 1);
            }
        }
    }
    return height;
}

bool fits_as_entry(const YamlNode& root, std::span<const PathSegment> container, const YamlNode& fresh) {
    const std::uint32_t height = written_height(fresh);
    // The container lies at most one level per step below its root: most
    // edits need no walk of the path.
    if (container.size() + 1 + std::uint64_t{height} <= kMaxNestingDepth) return true;
    return content_level(root, container) + std::uint64_t{height} <= kMaxNestingDepth;
}

bool fits_as_root(const YamlNode& fresh) { return written_height(fresh) <= kMaxNestingDepth; }

}  // namespace ostrel
