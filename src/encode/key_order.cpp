/*
 * Collects a pointer to each pair in source order, then stably reorders them by key only when
 * sorting is requested and there are two or more pairs.
 */
#include "encode/key_order.hpp"

namespace ostrel {

std::vector<const MappingPair*> ordered_mapping_entries(std::span<const MappingPair> pairs, bool sort_keys) {
    std::vector<const MappingPair*> order;
    order.reserve(pairs.size());
    // The pointers refer into `pairs`, so they stay valid only while that storage lives.
    for (const auto& pair : pairs) order.push_back(&pair);
    if (sort_keys && order.size() >= 2) {
        stable_merge_sort(order,
                          [](const MappingPair* x, const MappingPair* y) { return mapping_key_less(x->key, y->key); });
    }
    return order;
}

}  // namespace ostrel
