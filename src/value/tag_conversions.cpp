/*
 * Sorts out whether a custom tag is dropped, converted by a callback, or kept as a unique object,
 * using the sorted callback names and two flags; verbatim tags are looked up by their bare name.
 */
#include "value/tag_conversions.hpp"

#include <algorithm>
#include <utility>

#include "resolver/resolver.hpp"

namespace ostrel {

TagConversions::TagConversions(std::vector<std::string> named, bool every_tag, bool passthrough)
    : named_(std::move(named)), every_tag_(every_tag), passthrough_(passthrough) {
    // Sorted so effect_of can binary_search it.
    std::sort(named_.begin(), named_.end());
}

TagEffect TagConversions::effect_of(std::string_view tag) const {
    // Core tags are dropped before any callback lookup.
    if (drops_every_tag() || core_tag_name(tag)) return TagEffect::Dropped;
    if (every_tag_ || std::binary_search(named_.begin(), named_.end(), tag_callback_name(tag), std::less<>()))
        return TagEffect::Converted;
    return passthrough_ ? TagEffect::Unique : TagEffect::Dropped;
}

std::string_view tag_callback_name(std::string_view tag) noexcept {
    // "!<x>" gives "x" (substr from 2, length 4 - 3 = 1).
    if (tag.size() > 2 && tag.starts_with("!<") && tag.ends_with(">")) return tag.substr(2, tag.size() - 3);
    return tag;
}

}  // namespace ostrel
