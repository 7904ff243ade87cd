/*
 * Converts between a comment's text as handles read and set it and the stored form, which adds one
 * leading space unless empty.
 */
#include "nodes/comment_text.hpp"

namespace ostrel {

std::string comment_as_stored(std::string_view text) {
    if (text.empty()) return {};
    std::string stored;
    stored.reserve(text.size() + 1);
    stored.push_back(' ');
    stored.append(text);
    return stored;
}

std::string_view comment_as_read(std::string_view stored) noexcept {
    if (!stored.empty() && stored.front() == ' ') stored.remove_prefix(1);
    return stored;
}

}  // namespace ostrel
