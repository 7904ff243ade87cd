// Value trees in the fuzz targets, compared the way a reader would: NaN
// equals NaN, and no walk recurses, because fuzzed trees can be deeper than
// any thread stack.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "encode/key_order.hpp"
#include "fuzz_support.hpp"
#include "value/value.hpp"

namespace ostrel::fuzz {

// Structural equality in which two NaNs are equal.
inline bool same_value(const YamlValue& a, const YamlValue& b) {
    // A stack of node pairs still to compare stands in for recursion, so a tree deeper than the
    // thread stack costs heap and not stack frames; the first mismatch returns at once.
    std::vector<std::pair<const YamlValue*, const YamlValue*>> work{{&a, &b}};
    while (!work.empty()) {
        auto [x, y] = work.back();
        work.pop_back();
        // Kinds must match before any content is looked at, so an Int 1 and a Float 1.0 are
        // unequal.
        if (x->kind() != y->kind()) return false;
        switch (x->kind()) {
            case ValueKind::Null: break;
            case ValueKind::Bool:
                if (x->as_bool() != y->as_bool()) return false;
                break;
            case ValueKind::Int:
                if (x->as_int() != y->as_int()) return false;
                break;
            case ValueKind::BigInt:
                if (x->as_big_int() != y->as_big_int()) return false;
                break;
            case ValueKind::Float: {
                double p = x->as_float();
                double q = y->as_float();
                // A NaN equals only another NaN; other floats must be equal and share a sign bit,
                // so 0.0 and -0.0 differ although == would call them equal.
                if (std::isnan(p) != std::isnan(q)) return false;
                if (!std::isnan(p) && (p != q || std::signbit(p) != std::signbit(q))) return false;
                break;
            }
            case ValueKind::String:
                if (x->as_string() != y->as_string()) return false;
                break;
            case ValueKind::Timestamp:
                // Timestamps are left to the value's own equality.
                if (!(*x == *y)) return false;
                break;
            case ValueKind::Sequence: {
                // Sizes are checked first, so indexing y's items by x's indices stays in range.
                if (x->items().size() != y->items().size()) return false;
                for (std::size_t i = 0; i < x->items().size(); ++i) work.emplace_back(&x->items()[i], &y->items()[i]);
                break;
            }
            case ValueKind::Mapping: {
                // Pairs are matched by position, not by key: the same pairs in another order
                // differ, which is why sorted dumps are compared against a tree passed through
                // sort_all_mappings.
                if (x->pairs().size() != y->pairs().size()) return false;
                for (std::size_t i = 0; i < x->pairs().size(); ++i) {
                    work.emplace_back(&x->pairs()[i].key, &y->pairs()[i].key);
                    work.emplace_back(&x->pairs()[i].value, &y->pairs()[i].value);
                }
                break;
            }
            case ValueKind::Tagged:
                // The tag must match before the wrapped values are queued for comparison.
                if (x->tagged().tag != y->tagged().tag) return false;
                work.emplace_back(x->tagged().value.get(), y->tagged().value.get());
                break;
        }
    }
    return true;
}

// Calls `visit` on every node of the tree, without recursion.
template <class Visit>
void for_each_node(const YamlValue& root, Visit visit) {
    std::vector<const YamlValue*> work{&root};
    while (!work.empty()) {
        const YamlValue* v = work.back();
        work.pop_back();
        // Each node is visited before its children are queued; children come off the stack last
        // first, so the visiting order is not document order.
        visit(*v);
        if (v->is(ValueKind::Sequence)) {
            for (const auto& item : v->items()) work.push_back(&item);
        } else if (v->is(ValueKind::Mapping)) {
            for (const auto& pair : v->pairs()) {
                work.push_back(&pair.key);
                work.push_back(&pair.value);
            }
        } else if (v->is(ValueKind::Tagged)) {
            work.push_back(v->tagged().value.get());
        }
    }
}

// Puts the pairs of every mapping in the order the writer uses with sorted
// keys, so a tree can be compared with what a sorted dump reads back as.
inline void sort_all_mappings(YamlValue& root) {
    std::vector<YamlValue*> work{&root};
    while (!work.empty()) {
        YamlValue* v = work.back();
        work.pop_back();
        if (v->is(ValueKind::Sequence)) {
            for (auto& item : v->items()) work.push_back(&item);
        } else if (v->is(ValueKind::Mapping)) {
            auto& pairs = v->pairs();
            // A mapping with fewer than two pairs is already in any order.
            if (pairs.size() >= 2) {
                auto order = ordered_mapping_entries(pairs, true);
                std::vector<MappingPair> sorted;
                sorted.reserve(pairs.size());
                for (const MappingPair* p : order) {
                    // The order holds const pointers into `pairs`; keys and values are moved out
                    // through them into a new vector, and those pointers are not used after
                    // `pairs` is replaced.
                    sorted.push_back(MappingPair{std::move(const_cast<MappingPair*>(p)->key),
                                                 std::move(const_cast<MappingPair*>(p)->value)});
                }
                pairs = std::move(sorted);
            }
            // Children are queued only after the replacement, so the pointers on the stack address
            // the new vector's storage and not the moved-from pairs.
            for (auto& pair : pairs) {
                work.push_back(&pair.key);
                work.push_back(&pair.value);
            }
        } else if (v->is(ValueKind::Tagged)) {
            work.push_back(v->tagged().value.get());
        }
    }
}

}  // namespace ostrel::fuzz
