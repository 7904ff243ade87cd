#include "decode/version_sniff.hpp"

#include <cstddef>
#include <cstring>

#include "common/unicode_words.hpp"

namespace ostrel {
namespace {

// One or more ASCII digits (or none, when `allow_empty`, reading as 0) with a
// value below 2^32.
std::optional<std::uint32_t> parse_u32(std::string_view digits, bool allow_empty) noexcept {
    if (digits.empty()) return allow_empty ? std::optional<std::uint32_t>(0) : std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_version_word(std::string_view word) noexcept {
    if (word.empty() || word.front() == '#') return std::nullopt;
    std::size_t dot = word.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    auto major = parse_u32(word.substr(0, dot), false);
    auto minor = parse_u32(word.substr(dot + 1), true);
    if (!major || !minor) return std::nullopt;
    return std::pair{*major, *minor};
}

// The offset of the first CR or LF at or after `pos`, or npos. Two memchr
// passes (the second only up to the first LF) rather than a test of every
// byte against both: a one-line text of many megabytes is passed in a blink.
std::size_t find_line_break(std::string_view text, std::size_t pos) noexcept {
    const char* from = text.data() + pos;
    const std::size_t rest = text.size() - pos;
    const auto* lf = static_cast<const char*>(std::memchr(from, '\n', rest));
    const std::size_t limit = lf ? static_cast<std::size_t>(lf - from) : rest;
    if (const auto* cr = static_cast<const char*>(std::memchr(from, '\r', limit))) return pos + (cr - from);
    return lf ? pos + limit : std::string_view::npos;
}

}  // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> sniff_yaml_version(std::string_view text) noexcept {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Lines end at LF, CR LF or a lone CR, as the scanner counts them.
        std::size_t brk = find_line_break(text, pos);
        std::size_t line_end = brk == std::string_view::npos ? text.size() : brk;
        std::string_view line = text.substr(pos, line_end - pos);
        if (brk == std::string_view::npos) {
            pos = text.size();
        } else {
            bool crlf = text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n';
            pos = brk + (crlf ? 2 : 1);
        }

        std::size_t start = skip_unicode_spaces(line, 0);
        if (start == line.size() || line[start] == '#') continue;
        if (line[start] != '%') return std::nullopt;

        std::size_t at = start + 1;
        if (next_word(line, at) != "YAML") continue;  // "%TAG ...", or "%" alone
        return parse_version_word(next_word(line, at));
    }
    return std::nullopt;
}

}  // namespace ostrel
