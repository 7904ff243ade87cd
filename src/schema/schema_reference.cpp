/*
 * Finds the schema named in a leading "# yaml-language-server: $schema=..." comment. Lines are
 * read from the top: blank lines and other comments are skipped, and the first line that is not a
 * comment ends the search. White space between the parts and at both ends is trimmed one code
 * point at a time.
 */
#include "schema/schema_reference.hpp"

#include <cstdint>
#include <utility>

#include "common/utf8.hpp"

namespace ostrel {

namespace {

constexpr std::string_view kServerWord = "yaml-language-server:";
constexpr std::string_view kSchemaWord = "$schema=";

bool is_white_space(char32_t c) noexcept {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_start(std::string_view text) noexcept {
    while (!text.empty()) {
        auto [c, length] = utf8::decode_first(text);
        if (!is_white_space(c)) break;
        text.remove_prefix(length);
    }
    return text;
}

// Removes white space at the end: steps back over whole code points.
std::string_view trim_end(std::string_view text) noexcept {
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        // Steps back over at most three continuation bytes (10xxxxxx) to reach the lead byte of
        // the last code point.
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && text.size() - start < 4)
            --start;
        auto [c, length] = utf8::decode_first(text.substr(start));
        // If the decoded code point does not end exactly at the end of the text, trimming stops
        // rather than cutting inside a sequence.
        if (start + length != text.size() || !is_white_space(c)) break;
        text.remove_suffix(length);
    }
    return text;
}

}  // namespace

std::optional<std::string> find_schema_reference(std::string_view text) {
    while (true) {
        const std::size_t newline = text.find('\n');
        std::string_view line = trim_start(text.substr(0, newline));
        if (!line.empty()) {
            // The first line that is not a comment ends the search, so a modeline placed below
            // YAML content is not found.
            if (line[0] != '#') return std::nullopt;
            std::string_view rest = trim_start(line.substr(1));
            if (rest.starts_with(kServerWord)) {
                rest = trim_start(rest.substr(kServerWord.size()));
                if (rest.starts_with(kSchemaWord)) {
                    // A trailing "\r" is 0x0D, which counts as white space, so CRLF lines give the
                    // bare reference.
                    rest = trim_end(trim_start(rest.substr(kSchemaWord.size())));
                    // "$schema=" with nothing after it does not count, and the scan moves on to
                    // the next line.
                    if (!rest.empty()) return std::string(rest);
                }
            }
        }
        if (newline == std::string_view::npos) return std::nullopt;
        text.remove_prefix(newline + 1);
    }
}

}  // namespace ostrel
