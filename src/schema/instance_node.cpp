#include "schema/instance_node.hpp"

#include <utility>

namespace ostrel {

namespace {

// Frees the children of `node` through one work list, so no destructor below
// ever finds a child to recurse into.
void free_children(InstanceNode& node) noexcept {
    std::vector<InstanceNode> work;
    try {
        work.swap(node.children);
        while (!work.empty()) {
            InstanceNode last = std::move(work.back());
            work.pop_back();
            for (InstanceNode& child : last.children) work.push_back(std::move(child));
            last.children.clear();
        }
    } catch (...) {
        // Out of memory while growing the work list: what remains attached is
        // freed by plain destruction, which recurses only as deep as it must.
    }
}

}  // namespace

InstanceNode::~InstanceNode() {
    if (!children.empty()) free_children(*this);
}

InstanceNode& InstanceNode::operator=(InstanceNode&& other) noexcept {
    if (this != &other) {
        // `other` may live below this node: take it out before the old
        // content is freed.
        InstanceNode taken(std::move(other));
        std::swap(kind, taken.kind);
        std::swap(style, taken.style);
        std::swap(secret, taken.secret);
        std::swap(absent, taken.absent);
        std::swap(text, taken.text);
        std::swap(tag, taken.tag);
        std::swap(origin, taken.origin);
        std::swap(span, taken.span);
        children.swap(taken.children);
    }
    return *this;
}

}  // namespace ostrel
