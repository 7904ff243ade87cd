/*
 * Resolves paths in node trees and searches trees for paths. `step` applies one segment and `walk`
 * chains steps, and every key step goes through `find_key_slot`. That function answers from the
 * mapping's key index when it has one. It falls back to a scan from the last pair when there is no
 * index, or when preparing the index throws `std::bad_alloc`, in which case the index is dropped
 * first. The searches all run on `walk_addressable`, a depth-first walk that keeps an explicit
 * frame stack and one path segment for each frame below the root.
 */
#include "nodes/node_path.hpp"

#include <new>

#include "common/hash.hpp"
#include "nodes/key_index.hpp"
#include "nodes/scalar_key.hpp"

namespace ostrel {

namespace {

// Matches a Scalar or empty key whose text equals `text` exactly, so an empty key matches only the
// empty text.
bool has_text(const YamlNode& key, std::string_view text) noexcept {
    const std::optional<ScalarKey> own = scalar_key(key);
    return own && own->text.size() == text.size() && own->text == text;
}

// Alias keys match only by the alias's name and Scalar keys only by their text, so a step for the
// text a never reaches an alias named a, nor the other way round.
bool has_name(const YamlNode& key, KeyName name) noexcept {
    if (name.alias_key) return key.is(NodeType::Alias) && key.alias_name().view() == name.text;
    return has_text(key, name.text);
}

// A mismatch between segment and node yields nullptr: an index step on a non-Sequence, or a key
// step on a non-Mapping. A KeySegment yields the pair's value and a KeyNodeSegment the key node
// itself.
template <class Node>
Node* step(Node& node, const PathSegment& segment) noexcept {
    if (const auto* index = std::get_if<IndexSegment>(&segment)) {
        if (!node.is(NodeType::Sequence)) return nullptr;
        auto& items = node.items();
        // With 3 items, position 2 is the last one and position 3 gives nullptr.
        return index->position < items.size() ? &items[index->position] : nullptr;
    }
    if (!node.is(NodeType::Mapping)) return nullptr;
    auto& pairs = node.pairs();
    if (const auto* key = std::get_if<KeySegment>(&segment)) {
        auto found = find_key_slot(node, key_name(*key), key->rank);
        return found ? &pairs.in_slot(*found).value : nullptr;
    }
    const auto& key_node = std::get<KeyNodeSegment>(segment);
    auto found = find_key_slot(node, key_name(key_node), key_node.rank);
    return found ? &pairs.in_slot(*found).key : nullptr;
}

// An empty path yields `root`, and the walk stops at the first step that fails.
template <class Node>
Node* walk(Node& root, const NodePath& path) noexcept {
    Node* at = &root;
    for (const PathSegment& segment : path) {
        at = step(*at, segment);
        if (!at) return nullptr;
    }
    return at;
}

// The rank of every pair with a key that a path names (0 for the others).
std::vector<std::uint32_t> key_ranks(const NodePairs& pairs) {
    // Ranks are counted from the back: a pair's rank is how many later pairs share its text. For
    // keys a, b, a the ranks are 1, 0, 0. Alias and collection keys keep rank 0, and with fewer
    // than two pairs no map is built.
    std::vector<std::uint32_t> ranks(pairs.size(), 0);
    if (pairs.size() < 2) return ranks;
    SeededMap<std::string_view, std::uint32_t> seen;
    for (std::size_t i = pairs.size(); i-- > 0;) {
        if (const std::optional<ScalarKey> key = scalar_key(pairs[i].key)) ranks[i] = seen[key->text]++;
    }
    return ranks;
}

// Visits every addressable node below `root` in walk order with its path;
// `visit` returns true to stop.
template <class Visit>
void walk_addressable(const YamlNode& root, Visit visit) {
    // The root is visited first, with the empty path.
    NodePath path;
    if (visit(root, path)) return;
    struct Frame {
        const YamlNode* node;
        std::size_t next = 0;  // item, or pair step (two per pair: key, value)
        std::vector<std::uint32_t> ranks;
    };
    std::vector<Frame> frames;
    // Collections get a frame and stay on the path. For leaves it returns false, so the caller
    // pops the segment it just pushed.
    auto enter = [&](const YamlNode& node) -> bool {
        if (node.is(NodeType::Sequence)) {
            frames.push_back(Frame{&node, 0, {}});
            return true;
        }
        if (node.is(NodeType::Mapping)) {
            frames.push_back(Frame{&node, 0, key_ranks(node.pairs())});
            return true;
        }
        return false;
    };
    enter(root);
    while (!frames.empty()) {
        Frame& frame = frames.back();
        const YamlNode& node = *frame.node;
        if (node.is(NodeType::Sequence)) {
            if (frame.next >= node.items().size()) {
                frames.pop_back();
                // The root frame has no segment of its own, so the path is popped only while an
                // outer frame remains.
                if (!frames.empty()) path.pop_back();
                continue;
            }
            const std::size_t i = frame.next++;
            path.push_back(IndexSegment{static_cast<std::uint32_t>(i)});
            const YamlNode& item = node.items()[i];
            if (visit(item, path)) return;
            if (!enter(item)) path.pop_back();
            continue;
        }
        const auto& pairs = node.pairs();
        // Each pair takes two steps: an even `next` is its key step and an odd one its value step.
        const std::size_t pair_index = frame.next / 2;
        if (pair_index >= pairs.size()) {
            frames.pop_back();
            if (!frames.empty()) path.pop_back();
            continue;
        }
        const NodePair& pair = pairs[pair_index];
        const bool value_step = frame.next % 2 == 1;
        const std::optional<ScalarKey> key = scalar_key(pair.key);
        // A pair whose key is no scalar skips both steps at once (0 to 2) with nothing visited. A
        // Scalar key goes 0 to 1 (key visited) and then 1 to 2 (value visited).
        frame.next += value_step ? 1 : (key ? 1 : 2);
        if (!key) continue;
        const std::string_view text = key->text;
        const std::uint32_t rank = frame.ranks[pair_index];
        if (!value_step) {
            path.emplace_back(std::in_place_type<KeyNodeSegment>, std::string(text), rank);
            if (visit(pair.key, path)) return;
            // A key reached here is a Scalar or empty node, which has no children, so its segment
            // is dropped at once.
            path.pop_back();
            continue;
        }
        path.emplace_back(std::in_place_type<KeySegment>, std::string(text), rank);
        if (visit(pair.value, path)) return;
        // A collection value keeps its segment until its frame is popped.
        if (!enter(pair.value)) path.pop_back();
    }
}

}  // namespace

// Aliases are checked first because `scalar_key` gives nothing for them.
std::optional<KeyName> key_name(const YamlNode& key) noexcept {
    if (key.is(NodeType::Alias)) return KeyName{key.alias_name().view(), true};
    if (const std::optional<ScalarKey> scalar = scalar_key(key)) return KeyName{scalar->text, false};
    return std::nullopt;
}

// For keys a, b, a and rank 1, the scan meets the last a (rank drops to 0), skips b, and returns
// the first a's slot.
std::optional<std::size_t> find_key_slot(const YamlNode& mapping, KeyName name, std::uint32_t rank) noexcept {
    const auto& pairs = mapping.pairs();
    try {
        if (KeyIndex* index = key_index_of(mapping)) {
            index->with_texts(pairs);
            return name.alias_key ? index->find_alias(pairs, name.text, rank) : index->find_text(name.text, rank);
        }
    } catch (const std::bad_alloc&) {
        // An allocation failure only drops the index, and the result comes from the scan below.
        drop_key_index(mapping);  // scanned instead
    }
    for (auto at = pairs.end(); at != pairs.begin();) {
        --at;
        if (!has_name(at->key, name)) continue;
        if (rank == 0) return at.slot();
        --rank;
    }
    return std::nullopt;
}

// Turns the slot into the pair's position among the live pairs.
std::optional<std::size_t> find_key_pair(const YamlNode& mapping, KeyName name, std::uint32_t rank) noexcept {
    const auto slot = find_key_slot(mapping, name, rank);
    if (!slot) return std::nullopt;
    return mapping.pairs().position_of(*slot);
}

namespace {

// The rank of the pair in `slot`, whose key has the name `name`.
std::uint32_t rank_in_slot(const YamlNode& mapping, std::size_t slot, KeyName name) noexcept {
    const auto& pairs = mapping.pairs();
    try {
        if (KeyIndex* index = key_index_of(mapping)) {
            index->with_texts(pairs);
            return name.alias_key ? index->alias_rank_of(pairs, slot, name.text) : index->rank_of(slot, name.text);
        }
    } catch (const std::bad_alloc&) {
        drop_key_index(mapping);
    }
    // Without an index, the rank is the count of pairs after this one whose key has the same name.
    std::uint32_t rank = 0;
    for (std::size_t i = pairs.position_of(slot) + 1; i < pairs.size(); ++i) rank += has_name(pairs[i].key, name);
    return rank;
}

}  // namespace

// The key must have a name, that is, not be a collection; `*key_name` relies on this.
std::uint32_t key_rank(const YamlNode& mapping, std::size_t index) noexcept {
    const auto& pairs = mapping.pairs();
    return rank_in_slot(mapping, pairs.slot_of(index), *key_name(pairs[index].key));
}

KeySegment key_segment(const YamlNode& mapping, std::size_t slot) {
    const KeyName name = *key_name(mapping.pairs().in_slot(slot).key);
    return KeySegment{std::string(name.text), rank_in_slot(mapping, slot, name), name.alias_key};
}

// Unlike `find_key_slot`, this one reads alias keys through `anchors`, so an alias of a scalar x
// matches the text x.
std::optional<std::size_t> find_key_slot_as_read(const YamlNode& mapping, std::string_view text,
                                                 AnchorTable& anchors) {
    const auto& pairs = mapping.pairs();
    auto reads_as_text = [&](const YamlNode& key) { return has_text(key_as_read(key, anchors), text); };
    const KeyIndex* index = nullptr;
    try {
        if (KeyIndex* built = key_index_of(mapping)) {
            built->with_texts(pairs);
            index = built;
        }
    } catch (const std::bad_alloc&) {
        drop_key_index(mapping);  // scanned instead
    }
    if (index) {
        // The last pair with the text, unless an alias key after it reads
        // as the same text.
        const std::optional<std::size_t> found = index->find_text(text, 0);
        const std::vector<std::uint32_t>& aliases = index->alias_key_slots();
        // Only alias keys in slots above the text match's slot are tried, from the last one back.
        // With no text match, every alias key is tried.
        for (std::size_t i = aliases.size(); i-- > 0 && (!found || aliases[i] > *found);) {
            if (reads_as_text(pairs.in_slot(aliases[i]).key)) return aliases[i];
        }
        return found;
    }
    // Without an index, every key is read through `anchors` and the last match wins.
    for (auto at = pairs.end(); at != pairs.begin();) {
        --at;
        if (reads_as_text(at->key)) return at.slot();
    }
    return std::nullopt;
}

// The const and non-const overloads both come from the one `step` template.
const YamlNode* step_path(const YamlNode& node, const PathSegment& segment) noexcept { return step(node, segment); }
YamlNode* step_path(YamlNode& node, const PathSegment& segment) noexcept { return step(node, segment); }

const YamlNode* walk_path(const YamlNode& root, const NodePath& path) noexcept { return walk(root, path); }
YamlNode* walk_path(YamlNode& root, const NodePath& path) noexcept { return walk(root, path); }

std::optional<NodePath> path_to_node(const YamlNode& root, const YamlNode* target) {
    std::optional<NodePath> found;
    // Compares by address and stops at the first match. Passing `root` itself gives the empty
    // path.
    walk_addressable(root, [&](const YamlNode& node, const NodePath& path) {
        if (&node != target) return false;
        found = path;
        return true;
    });
    return found;
}

std::vector<std::pair<std::string, NodePath>> list_anchor_definitions(const YamlNode& root) {
    std::vector<std::pair<std::string, NodePath>> definitions;
    walk_addressable(root, [&](const YamlNode& node, const NodePath& path) {
        // The visitor never stops the walk, so every anchored node it reaches is listed, key nodes
        // included.
        if (node.anchor) definitions.emplace_back(*node.anchor, path);
        return false;
    });
    return definitions;
}

std::optional<NodePath> anchor_definition_path(const YamlNode& root, std::string_view name) {
    std::optional<NodePath> found;
    walk_addressable(root, [&](const YamlNode& node, const NodePath& path) {
        // Returning true at the first match leaves it as the first in walk order.
        if (!defines_anchor(node, name)) return false;
        found = path;
        return true;
    });
    return found;
}

std::vector<NodePath> find_alias_paths(const YamlNode& root, const YamlNode* definition,
                                       const AliasBindings& bindings) {
    std::vector<NodePath> paths;
    walk_addressable(root, [&](const YamlNode& node, const NodePath& path) {
        // Aliases match by the definition their binding leads to, compared by address.
        if (node.is(NodeType::Alias) && bindings.definition(node) == definition) paths.push_back(path);
        return false;
    });
    return paths;
}

}  // namespace ostrel
