// The walk over a node tree: every node at or below a root, in document
// order, without recursion.
//
// `for_each_node(root, pre, post)` calls `pre` on each node before anything
// below it (a sequence's items in order, each pair's key before its value)
// and `post` on each node after everything below it. `pre` steers the walk
// with its result: Enter goes on to the node's children, Skip leaves them
// out, Stop ends the walk (a `pre` that returns nothing always enters).
// `any_node(root, pred)` says whether `pred` holds for some node, and stops
// at the first one.
//
// The walk keeps the nodes still to visit on a work list of its own (a
// collection's children pushed in reverse, so they come off it in order), so
// a tree of any depth is walked in constant stack. Children are pushed only
// once `pre` has seen their parent: `pre` may change the node it is given
// (replace it, give it new content, whose children are then walked). No
// callback may add or remove entries of a collection above the node it is
// given: the work list points into them. The callbacks are template
// parameters, and a walk without `post` keeps bare pointers, so a walk costs
// what the loop it replaces did.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <variant>
#include <vector>

#include "nodes/yaml_node.hpp"

namespace ostrel {

// What the walk does after `pre` has seen a node.
enum class WalkStep : std::uint8_t {
    Enter,  // go on to the node's children, then past it
    Skip,   // go past the node, leaving out everything below it
    Stop,   // end the walk here
};

namespace tree_walk_detail {

// A YamlNode or a const YamlNode.
template <class Node>
concept TreeNode = std::same_as<std::remove_const_t<Node>, YamlNode>;

struct NoPost {
    void operator()(const YamlNode&) const noexcept {}
};

// Pushes the children of `node` onto `work` in reverse, each made into an
// entry by `entry`: a sequence's items, each pair's key then its value.
template <TreeNode Node, class Entry, class MakeEntry>
void push_children(Node& node, std::vector<Entry>& work, MakeEntry entry) {
    if (auto* sequence = std::get_if<SequenceContent>(&node.kind)) {
        auto& items = sequence->items;
        for (auto it = items.rbegin(); it != items.rend(); ++it) work.push_back(entry(*it));
    } else if (auto* mapping = std::get_if<MappingContent>(&node.kind)) {
        auto& pairs = mapping->pairs;
        for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
            work.push_back(entry(it->value));
            work.push_back(entry(it->key));
        }
    }
}

template <class Pre, class Node>
WalkStep pre_step(Pre& pre, Node& node) {
    if constexpr (std::is_void_v<std::invoke_result_t<Pre&, Node&>>) {
        pre(node);
        return WalkStep::Enter;
    } else {
        return pre(node);
    }
}

}  // namespace tree_walk_detail

// Walks `root` and every node below it in document order, calling `pre`
// before a node's children and `post` after them (also on leaves and on
// nodes whose children `pre` skipped). True when `pre` stopped the walk;
// `post` is then not called on the nodes still open.
template <tree_walk_detail::TreeNode Node, class Pre, class Post = tree_walk_detail::NoPost>
bool for_each_node(Node& root, Pre&& pre, Post&& post = {}) {
    using tree_walk_detail::pre_step;
    using tree_walk_detail::push_children;
    if constexpr (std::is_same_v<std::remove_cvref_t<Post>, tree_walk_detail::NoPost>) {
        std::vector<Node*> work{&root};
        while (!work.empty()) {
            Node& node = *work.back();
            work.pop_back();
            const WalkStep step = pre_step(pre, node);
            if (step == WalkStep::Stop) return true;
            if (step == WalkStep::Enter) push_children(node, work, [](Node& child) { return &child; });
        }
    } else {
        // A node comes off the work list twice when it has children to walk:
        // to visit, then (`done`) for its post step once they are walked.
        struct Entry {
            Node* node;
            bool done;
        };
        std::vector<Entry> work{{&root, false}};
        while (!work.empty()) {
            const Entry entry = work.back();
            work.pop_back();
            Node& node = *entry.node;
            if (entry.done) {
                post(node);
                continue;
            }
            const WalkStep step = pre_step(pre, node);
            if (step == WalkStep::Stop) return true;
            if (step == WalkStep::Skip || !node.is_collection()) {
                post(node);
                continue;
            }
            work.push_back({&node, true});
            push_children(node, work, [](Node& child) { return Entry{&child, false}; });
        }
    }
    return false;
}

// True when `pred` holds for `root` or some node below it; the walk stops at
// the first such node, in document order.
template <tree_walk_detail::TreeNode Node, class Pred>
bool any_node(Node& root, Pred&& pred) {
    return for_each_node(root, [&](Node& node) { return pred(node) ? WalkStep::Stop : WalkStep::Enter; });
}

}  // namespace ostrel
