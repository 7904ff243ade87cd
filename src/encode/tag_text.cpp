#include "encode/tag_text.hpp"

#include "common/unicode_words.hpp"

namespace ostrel {

namespace {

// Decodes the code point at `i` (the text is UTF-8 from the encoder; a stray
// byte is taken as itself) and advances `i`.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (len == 1 || i + len > s.size()) {
        ++i;
        return b;
    }
    char32_t c = b & (0x3F >> (len - 1));
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    return c;
}

bool is_blank_or_control(char32_t c) {
    return c <= 0x20 || (c >= 0x7F && c <= 0x9F) || is_unicode_space(c);
}

}  // namespace

std::expected<void, EmitError> validate_tag_text(std::string_view tag) {
    if (tag.empty() || tag[0] != '!') return std::unexpected(EmitError{fill_message(kInvalidTagStart, {tag})});
    std::size_t characters = 0;
    for (std::size_t i = 0; i < tag.size();) {
        char32_t c = next_code_point(tag, i);
        ++characters;
        if (is_blank_or_control(c))
            return std::unexpected(EmitError{fill_message(kInvalidTagWhitespace, {tag, quoted_char_literal(c)})});
    }
    if (characters > 1 && tag.starts_with("!<")) {
        // The scanner ends a verbatim tag at its first ">", so one inside
        // would split the tag when the text is read back.
        if (characters < 4 || tag.back() != '>' || tag.find('>') != tag.size() - 1) {
            return std::unexpected(EmitError{fill_message(kInvalidTagVerbatim, {tag})});
        }
        return {};
    }
    std::size_t pos = tag.find_first_of(",]}");
    if (pos != std::string_view::npos) {
        return std::unexpected(EmitError{
            fill_message(kInvalidTagFlowIndicator, {tag, quoted_char_literal(static_cast<char32_t>(tag[pos]))})});
    }
    // "!name!suffix" names a handle that only a %TAG directive defines, and
    // the writer emits none: a loader would refuse the text. "!!suffix" is
    // the standard secondary handle and needs no directive.
    if (!tag.starts_with("!!")) {
        std::size_t second = tag.find('!', 1);
        if (second != std::string_view::npos) {
            return std::unexpected(EmitError{fill_message(kInvalidTagNamedHandle, {tag, tag.substr(0, second + 1)})});
        }
    }
    return {};
}

}  // namespace ostrel
