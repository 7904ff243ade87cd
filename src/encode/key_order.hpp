// The order in which the YAML writer puts a mapping's pairs: as they came,
// or sorted by key (mapping_key_less, value/key_identity.hpp).
//
// That key comparison is deliberately not a strict weak ordering. Library
// sorts may read out of bounds or loop under such a comparator, so sorting
// goes through our own stable merge sort, which only ever compares elements
// inside the range and always terminates with a permutation of its input.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "value/key_identity.hpp"
#include "value/value.hpp"

namespace ostrel {

// References to `pairs` in output order: source order, or a stable sort by
// key when `sort_keys` is set and there are at least two pairs.
std::vector<const MappingPair*> ordered_mapping_entries(std::span<const MappingPair> pairs, bool sort_keys);

// Stable sort of `items` by `less`, whatever `less` answers: elements that do
// not compare less keep their relative order, and no element is read outside
// the range. Insertion sort on short runs, then bottom-up merging through one
// scratch buffer.
template <class T, class Less>
void stable_merge_sort(std::vector<T>& items, Less less) {
    const std::size_t n = items.size();
    if (n < 2) return;
    constexpr std::size_t kRun = 8;
    for (std::size_t start = 0; start < n; start += kRun) {
        std::size_t end = start + kRun < n ? start + kRun : n;
        for (std::size_t i = start + 1; i < end; ++i) {
            T moving = std::move(items[i]);
            std::size_t j = i;
            while (j > start && less(moving, items[j - 1])) {
                items[j] = std::move(items[j - 1]);
                --j;
            }
            items[j] = std::move(moving);
        }
    }
    if (n <= kRun) return;
    std::vector<T> scratch(n);
    std::vector<T>* from = &items;
    std::vector<T>* to = &scratch;
    for (std::size_t width = kRun; width < n; width *= 2) {
        for (std::size_t left = 0; left < n; left += 2 * width) {
            std::size_t mid = left + width < n ? left + width : n;
            std::size_t right = mid + width < n ? mid + width : n;
            std::size_t i = left;
            std::size_t j = mid;
            std::size_t k = left;
            // Take from the right run only when it is strictly less: ties
            // keep the left (earlier) element first.
            while (i < mid && j < right) {
                if (less((*from)[j], (*from)[i])) {
                    (*to)[k++] = std::move((*from)[j++]);
                } else {
                    (*to)[k++] = std::move((*from)[i++]);
                }
            }
            while (i < mid) (*to)[k++] = std::move((*from)[i++]);
            while (j < right) (*to)[k++] = std::move((*from)[j++]);
        }
        std::swap(from, to);
    }
    if (from != &items) items = std::move(*from);
}

}  // namespace ostrel
