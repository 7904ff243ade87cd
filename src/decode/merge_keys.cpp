#include "decode/merge_keys.hpp"

#include <utility>

#include "common/stack_guard.hpp"
#include "value/key_identity.hpp"

namespace ostrel {
namespace {

constexpr std::string_view kPlainMergeKey = "<<";

YamlValue plain_merge_key() { return YamlValue::string(Text::borrow(kPlainMergeKey)); }

bool is_collection_or_tagged(const YamlValue& v) noexcept {
    return v.is(ValueKind::Sequence) || v.is(ValueKind::Mapping) || v.is(ValueKind::Tagged);
}

std::string value_key(const YamlValue& value) {
    std::string out;
    write_value_key(out, value);
    return out;
}

// Adds a rest (what a "<<" could not merge) to the mapping's one "<<" pair;
// a new list is made in `arena` (the mapping's).
void extend_rest(YamlValue& target, YamlValue&& rest, Arena* arena) {
    if (!target.is(ValueKind::Sequence)) {
        YamlValue only = std::move(target);
        target = YamlValue::sequence(ItemList(arena));
        target.items().push_back(std::move(only));
    }
    if (rest.is(ValueKind::Sequence)) {
        for (YamlValue& item : rest.items()) target.items().push_back(std::move(item));
    } else {
        target.items().push_back(std::move(rest));
    }
}

void merge_mapping_pairs(PairList& pairs) {
    Arena* arena = pairs.arena();
    PairList input = std::move(pairs);
    PairList output(arena);
    output.reserve(input.size());
    MergeKeyIndex index;
    std::optional<std::size_t> rest_pair;
    const std::string plain_key_text = value_key(plain_merge_key());
    std::string text;
    for (MappingPair& pair : input) {
        if (is_merge_key(pair.key)) {
            std::optional<YamlValue> rest = normalize_merge_source(std::move(pair.value), output, index);
            if (!rest) continue;
            if (rest_pair) {
                extend_rest(output[*rest_pair].value, std::move(*rest), arena);
            } else if (!index.contains(plain_key_text)) {
                // Otherwise a quoted "<<" key came earlier and keeps its value.
                index.emplace(plain_key_text, output.size());
                rest_pair = output.size();
                output.push_back(MappingPair{plain_merge_key(), std::move(*rest)});
            }
            continue;
        }
        text.clear();
        write_value_key(text, pair.key);
        auto found = index.find(text);
        if (found != index.end()) {
            // The key was written (or merged) before: it keeps its position
            // and takes this value.
            output[found->second].value = std::move(pair.value);
            if (rest_pair == found->second) rest_pair.reset();
        } else {
            index.emplace(text, output.size());
            output.push_back(std::move(pair));
        }
    }
    pairs = std::move(output);
}

void resolve_level(YamlValue& value) {
    switch (value.kind()) {
        case ValueKind::Tagged:
            if (is_merge_key(value)) {
                value = plain_merge_key();  // "<<" where no key can be
            } else {
                resolve_merge_keys(*value.tagged().value);
            }
            return;
        case ValueKind::Sequence:
            for (YamlValue& item : value.items()) resolve_merge_keys(item);
            return;
        case ValueKind::Mapping: {
            bool has_merge = false;
            for (MappingPair& pair : value.pairs()) {
                if (is_merge_key(pair.key)) {
                    has_merge = true;
                } else {
                    restore_plain_merge_keys(pair.key);
                }
                // Sources are resolved before they are merged.
                resolve_merge_keys(pair.value);
            }
            if (has_merge) merge_mapping_pairs(value.pairs());
            return;
        }
        default: return;
    }
}

void restore_level(YamlValue& value) {
    switch (value.kind()) {
        case ValueKind::Tagged:
            if (is_merge_key(value)) {
                value = plain_merge_key();
            } else {
                restore_plain_merge_keys(*value.tagged().value);
            }
            return;
        case ValueKind::Sequence:
            for (YamlValue& item : value.items()) restore_plain_merge_keys(item);
            return;
        case ValueKind::Mapping:
            for (MappingPair& pair : value.pairs()) {
                restore_plain_merge_keys(pair.key);
                restore_plain_merge_keys(pair.value);
            }
            return;
        default: return;
    }
}

}  // namespace

YamlValue make_merge_key(Arena* arena) {
    if (arena) return YamlValue::tagged(*arena, Text::borrow(kMergeTag), plain_merge_key());
    return YamlValue::tagged(Text::borrow(kMergeTag), plain_merge_key());
}

bool is_merge_key(const YamlValue& value) noexcept {
    return value.is(ValueKind::Tagged) && value.tagged().tag.view() == kMergeTag;
}

void resolve_merge_keys(YamlValue& value) {
    if (is_collection_or_tagged(value)) with_stack_guard([&] { resolve_level(value); });
}

void restore_plain_merge_keys(YamlValue& value) {
    if (is_collection_or_tagged(value)) with_stack_guard([&] { restore_level(value); });
}

std::optional<YamlValue> normalize_merge_source(YamlValue&& source, PairList& output, MergeKeyIndex& index) {
    switch (source.kind()) {
        case ValueKind::Null: return std::nullopt;
        case ValueKind::Mapping: {
            // Collapse the source's own repeated keys first (last value, first
            // position), then add the keys the target does not have yet.
            MergeKeyIndex own;
            std::vector<std::pair<std::string, MappingPair>> collapsed;
            collapsed.reserve(source.pairs().size());
            for (MappingPair& pair : source.pairs()) {
                std::string text = value_key(pair.key);
                auto found = own.find(text);
                if (found != own.end()) {
                    collapsed[found->second].second.value = std::move(pair.value);
                } else {
                    own.emplace(text, collapsed.size());
                    collapsed.emplace_back(std::move(text), std::move(pair));
                }
            }
            for (auto& [text, pair] : collapsed) {
                if (index.contains(text)) continue;
                index.emplace(std::move(text), output.size());
                output.push_back(std::move(pair));
            }
            return std::nullopt;
        }
        case ValueKind::Sequence:
            return with_stack_guard([&]() -> std::optional<YamlValue> {
                ItemList rests(output.arena());
                for (YamlValue& element : source.items()) {
                    if (auto rest = normalize_merge_source(std::move(element), output, index))
                        rests.push_back(std::move(*rest));
                }
                if (rests.empty()) return std::nullopt;
                return YamlValue::sequence(std::move(rests));
            });
        default: return std::move(source);
    }
}

}  // namespace ostrel
