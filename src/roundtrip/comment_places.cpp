#include "roundtrip/comment_places.hpp"

#include <variant>

#include "roundtrip/roundtrip_writer.hpp"

namespace ostrel {

namespace {

// Where the node that a path leads to is written.
struct WrittenPlace {
    const YamlNode* node = nullptr;  // none: the path leads nowhere
    bool inside_flow = false;        // below a flow collection of its file
};

WrittenPlace written_place(const YamlNode& root, std::span<const PathSegment> path) {
    WrittenPlace place{.node = &root};
    for (const PathSegment& segment : path) {
        const YamlNode& at = *place.node;
        // A node that a directive produced starts a file of its own.
        if (at.source) place.inside_flow = false;
        if (at.is_collection() && at.style == CollectionStyle::Flow) place.inside_flow = true;
        place.node = step_path(at, segment);
        if (!place.node) return WrittenPlace{};
    }
    if (place.node->source) place.inside_flow = false;
    return place;
}

}  // namespace

std::optional<UnwrittenComment> unwritten_comment_lines(const YamlNode& root, std::span<const PathSegment> path) {
    const WrittenPlace place = written_place(root, path);
    if (place.inside_flow) return UnwrittenComment::InsideFlowCollection;
    return std::nullopt;
}

std::optional<UnwrittenComment> unwritten_inline_comment(const YamlNode& root, std::span<const PathSegment> path,
                                                         NullStyle null_style) {
    const WrittenPlace place = written_place(root, path);
    if (!place.node) return std::nullopt;
    if (place.inside_flow) return UnwrittenComment::InsideFlowCollection;
    // The root of a document, or of the file a directive read: neither file
    // has a line for it.
    const bool file_root = path.empty() || place.node->source;
    if (file_root && place.node->is_collection() && place.node->style == CollectionStyle::Block) {
        return UnwrittenComment::OnBlockCollectionRoot;
    }
    // Outside flow collections a key step's node is a key of a block mapping.
    if (!path.empty() && std::holds_alternative<KeyNodeSegment>(path.back()) && !place.node->source &&
        !block_key_written_explicitly(*place.node, null_style)) {
        return UnwrittenComment::OnImplicitKey;
    }
    return std::nullopt;
}

}  // namespace ostrel
