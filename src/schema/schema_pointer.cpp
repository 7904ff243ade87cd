/*
 * Resolves local "#/..." references by walking from the root one segment at a time. Each segment
 * is unescaped, then used as an index into a sequence or as a String key into a mapping. Mapping
 * steps go through a MappingKeyIndex when one is given and through a linear scan otherwise.
 * ResolvedPointers caches the target of each $ref value, failures included as null, so repeated
 * uses skip the walk.
 */
#include "schema/schema_pointer.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes after the inserted text, so a replacement is never scanned again.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::optional<std::uint32_t> parse_index(std::string_view segment) noexcept {
    if (!segment.empty() && segment[0] == '+') segment.remove_prefix(1);
    if (segment.empty()) return std::nullopt;
    std::uint64_t index = 0;
    for (char c : segment) {
        if (c < '0' || c > '9') return std::nullopt;
        index = index * 10 + static_cast<std::uint64_t>(c - '0');
        // The check runs after every digit, and uint64 leaves room, so index * 10 + 9 never
        // overflows. Leading zeros are accepted: "007" is index 7.
        if (index > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(index);
}

const YamlValue* step_into(const YamlValue& at, std::string_view segment, MappingKeyIndex* keys) {
    if (at.is(ValueKind::Sequence)) {
        std::optional<std::uint32_t> index = parse_index(segment);
        if (!index || *index >= at.items().size()) return nullptr;
        return &at.items()[*index];
    }
    if (!at.is(ValueKind::Mapping)) return nullptr;
    if (keys) return keys->find(at, segment);
    // Without an index, the first pair with an equal String key wins; keys of other kinds never
    // match.
    for (const MappingPair& pair : at.pairs())
        if (pair.key.is(ValueKind::String) && pair.key.as_string().view() == segment) return &pair.value;
    return nullptr;
}

const YamlValue* walk_pointer(const YamlValue& root, std::string_view ref, MappingKeyIndex* keys) {
    if (ref == "#") return &root;
    if (!ref.starts_with("#/")) return nullptr;
    const YamlValue* at = &root;
    std::string_view rest = ref.substr(2);
    // One buffer is reused for every segment of the walk.
    std::string segment;
    while (true) {
        const std::size_t slash = rest.find('/');
        segment.assign(rest.substr(0, slash));
        // "~1" is replaced before "~0", so "~01" becomes "~1" and not "/".
        replace_all(segment, "~1", "/");
        replace_all(segment, "~0", "~");
        at = step_into(*at, segment, keys);
        if (!at) return nullptr;
        // "#/" yields a single empty segment, looked up as the key ""; a trailing slash likewise
        // ends the walk with an empty segment.
        if (slash == std::string_view::npos) return at;
        rest.remove_prefix(slash + 1);
    }
}

}  // namespace

const YamlValue* resolve_schema_pointer(const YamlValue& root, std::string_view ref) {
    return walk_pointer(root, ref, nullptr);
}

const YamlValue* resolve_schema_pointer(const YamlValue& root, std::string_view ref, MappingKeyIndex& index) {
    return walk_pointer(root, ref, &index);
}

const YamlValue* ResolvedPointers::resolve(const YamlValue& root, const YamlValue& ref, MappingKeyIndex& index) {
    auto [entry, added] = targets_.try_emplace(&ref, nullptr);
    // The walk runs only when the entry is new; a reference that did not resolve stays cached as
    // null.
    if (added) entry->second = resolve_schema_pointer(root, ref.as_string().view(), index);
    return entry->second;
}

}  // namespace ostrel
