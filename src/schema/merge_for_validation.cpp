/*
 * Rewrites "<<" merge keys in the validation copy, one mapping at a time. resolve_level walks the
 * copy depth first and rewrites a mapping only after its values, so merge sources are already
 * rewritten when they are merged. rewrite_mapping rebuilds the mapping's children in a new vector,
 * sharing with merge_source_into_mapping one `present` map from key identity to pair number. That
 * map is what lets earlier keys win. Whatever no source could merge is gathered under a single
 * plain "<<" pair.
 */
#include "schema/merge_for_validation.hpp"

#include <string_view>
#include <utility>

#include "common/stack_guard.hpp"
#include "resolver/resolver.hpp"
#include "schema/instance_values.hpp"
#include "value/key_identity.hpp"

namespace ostrel {

namespace {

constexpr std::string_view kPlainMergeKey = "<<";

// Adds what another source left to the value of the "<<" pair: a value that
// is not a sequence yet becomes the first item of one.
void extend_rest(InstanceNode& target, InstanceNode&& rest) {
    // For example, a scalar x extended by the rest [y, z] becomes the sequence [x, y, z].
    if (!target.is(InstanceKind::Sequence)) {
        InstanceNode sequence;
        sequence.kind = InstanceKind::Sequence;
        sequence.span = target.span;
        sequence.children.push_back(std::move(target));
        target = std::move(sequence);
    }
    // A sequence left over is spliced in item by item, not nested as one item.
    if (rest.is(InstanceKind::Sequence)) {
        for (InstanceNode& item : rest.children) target.children.push_back(std::move(item));
    } else {
        target.children.push_back(std::move(rest));
    }
}

void rewrite_mapping(InstanceNode& mapping, ResolverMode mode, NanNodeNumbers& nans) {
    bool has_merge = false;
    // A mapping without a merge key keeps its children untouched.
    for (std::size_t i = 0; i < mapping.pair_count() && !has_merge; ++i) has_merge = is_merge_key_node(mapping.key(i));
    if (!has_merge) return;

    std::vector<InstanceNode> input = std::move(mapping.children);
    std::vector<InstanceNode> output;
    output.reserve(input.size());
    SeededMap<std::string, std::size_t> present;  // key identity to its pair's number in `output`
    std::vector<std::size_t> merge_pairs;
    // Children alternate key and value, so pair i has its key at i and its value at i + 1.
    for (std::size_t i = 0; i + 1 < input.size(); i += 2) {
        // Merge pairs wait until every regular pair is placed, so regular keys win wherever the
        // merge key stands.
        if (is_merge_key_node(input[i])) {
            merge_pairs.push_back(i);
            continue;
        }
        // A key with no identity is never treated as a repeat and is always appended.
        if (std::optional<std::string> identity = canonical_node_key(input[i], mode, nans)) {
            // The pair number is output.size() / 2. For example, after two pairs the output holds
            // 4 nodes, so the new pair is number 2 and its value sits at 5.
            auto [at, added] = present.try_emplace(std::move(*identity), output.size() / 2);
            if (!added) {
                // Written before: the first place, the last value.
                output[2 * at->second + 1] = std::move(input[i + 1]);
                continue;
            }
        }
        output.push_back(std::move(input[i]));
        output.push_back(std::move(input[i + 1]));
    }
    // The plain "<<" key is recorded in `present` like any added key, so later sources cannot add
    // a "<<" key beside it.
    const std::string plain_key = string_key_fingerprint(kPlainMergeKey);
    std::optional<std::size_t> rest_at;  // where the value of the "<<" pair is
    for (std::size_t at : merge_pairs) {
        std::optional<InstanceNode> rest =
            merge_source_into_mapping(output, present, std::move(input[at + 1]), mode, nans);
        if (!rest) continue;
        // Once the "<<" pair exists, leftovers of later sources join its value.
        if (rest_at) {
            extend_rest(output[*rest_at], std::move(*rest));
        } else if (present.try_emplace(plain_key, output.size() / 2).second) {
            // Otherwise a "<<" key stands already and keeps its value.
            output.push_back(InstanceNode::scalar_at(input[at].span, kPlainMergeKey, ScalarStyle::Plain));
            // The value's position is the size right after its key was pushed.
            rest_at = output.size();
            output.push_back(std::move(*rest));
        }
    }
    mapping.children = std::move(output);
}

void resolve_level(InstanceNode& node, ResolverMode mode, NanNodeNumbers& nans) {
    with_stack_guard([&] {
        if (node.is(InstanceKind::Sequence)) {
            for (InstanceNode& item : node.children) resolve_level(item, mode, nans);
        } else if (node.is(InstanceKind::Mapping)) {
            // Merge sources are values too, so they are resolved here before the mapping is
            // rewritten.
            for (std::size_t i = 0; i < node.pair_count(); ++i) resolve_level(node.value(i), mode, nans);
            rewrite_mapping(node, mode, nans);
        }
    });
}

}  // namespace

bool is_merge_key_node(const InstanceNode& key) noexcept {
    // A tagged key is judged by its tag alone, whatever its text.
    if (key.tag) return core_tag_name(*key.tag) == std::optional<std::string_view>("merge");
    return key.is(InstanceKind::Scalar) && key.style == ScalarStyle::Plain && key.text == kPlainMergeKey;
}

void resolve_merge_keys_for_validation(InstanceNode& root, ResolverMode mode) {
    // One numbering for the whole walk, shared by every mapping's key identities.
    NanNodeNumbers nans;
    resolve_level(root, mode, nans);
}

std::optional<InstanceNode> merge_source_into_mapping(std::vector<InstanceNode>& pairs,
                                                      SeededMap<std::string, std::size_t>& present,
                                                      InstanceNode&& source, ResolverMode mode, NanNodeNumbers& nans) {
    return with_stack_guard([&]() -> std::optional<InstanceNode> {
        // A null merges nothing, written or empty: readers of the document
        // drop `<<: ~` as they drop `<<:`.
        if (source.is(InstanceKind::Scalar) && scalar_value(source, mode).is(ValueKind::Null)) return std::nullopt;
        switch (source.kind) {
            case InstanceKind::Null: return std::nullopt;
            case InstanceKind::Mapping: {
                // The source's own repeated keys collapse first, as in the
                // dict it becomes: the first place, the last value.
                SeededMap<std::string, std::size_t> own;
                // Each entry is the first position of a key, in source order. For {a: 1, b: 2, a:
                // 3}, it holds a at 0 and b at 1, and a's value becomes 3.
                std::vector<std::pair<std::optional<std::string>, std::size_t>> firsts;
                firsts.reserve(source.pair_count());
                for (std::size_t i = 0; i < source.pair_count(); ++i) {
                    std::optional<std::string> identity = canonical_node_key(source.key(i), mode, nans);
                    if (identity) {
                        auto [at, added] = own.try_emplace(*identity, i);
                        if (!added) {
                            source.value(at->second) = std::move(source.value(i));
                            continue;
                        }
                    }
                    firsts.emplace_back(std::move(identity), i);
                }
                for (auto& [identity, i] : firsts) {
                    // Keys already present in the target are skipped, so the target's earlier keys
                    // win.
                    if (identity && !present.try_emplace(std::move(*identity), pairs.size() / 2).second) continue;
                    pairs.push_back(std::move(source.key(i)));
                    pairs.push_back(std::move(source.value(i)));
                }
                return std::nullopt;
            }
            case InstanceKind::Sequence: {
                std::vector<InstanceNode> left;
                // Elements merge in order through the same `present`, so an earlier element's keys
                // win.
                for (InstanceNode& item : source.children) {
                    std::optional<InstanceNode> rest =
                        merge_source_into_mapping(pairs, present, std::move(item), mode, nans);
                    if (rest) left.push_back(std::move(*rest));
                }
                if (left.empty()) return std::nullopt;
                source.children = std::move(left);
                // What is returned is the sequence trimmed to its leftovers.
                return std::move(source);
            }
            case InstanceKind::Scalar: break;
        }
        // Any other scalar is left over whole.
        return std::move(source);
    });
}

}  // namespace ostrel
