// What a load makes of a value under a custom tag (one outside the core
// schema, which the decoder keeps on the value as a Tagged box), known before
// any value is converted. Mapping keys are the same key when the objects they
// become are equal (value/key_identity.hpp), so whether a tag is part of a
// key's identity depends on this:
//  - no callback for the tag and no passthrough: the value is what it would
//    be untagged ("!custom a" and "a" are one key);
//  - a callback for the tag (one of its own, or one for every tag): whatever
//    the callback makes of it, taken to be equal for equal values under the
//    same tag, and unequal to anything else;
//  - passthrough without a callback: an object equal only to itself.
// Core tags never reach a callback.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

enum class TagEffect : std::uint8_t {
    Dropped,    // the value as if untagged
    Converted,  // a callback's result
    Unique,     // an object equal only to itself
};

class TagConversions {
public:
    TagConversions() = default;
    // `named`: the tags with a callback of their own, as callbacks are looked
    // up (tag_callback_name); `every_tag`: a callback takes every other tag.
    TagConversions(std::vector<std::string> named, bool every_tag, bool passthrough);

    TagEffect effect_of(std::string_view tag) const;
    // True when every custom tag is dropped (the default).
    bool drops_every_tag() const noexcept { return named_.empty() && !every_tag_ && !passthrough_; }
    // True when a callback takes some tag.
    bool converts_any() const noexcept { return !named_.empty() || every_tag_; }

private:
    std::vector<std::string> named_;  // sorted
    bool every_tag_ = false;
    bool passthrough_ = false;
};

// The name a callback is looked up by: the text between "!<" and ">" of a
// verbatim tag, else the tag itself.
std::string_view tag_callback_name(std::string_view tag) noexcept;

}  // namespace ostrel
