/*
 * Splits an isoformat text into a body and a zone suffix, recognised by shape alone. It then trims
 * the fraction, adds or rewrites a UTC offset, and joins the two parts.
 */
#include "encode/iso_text.hpp"

namespace ostrel {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Does `s` end with an offset whose shape is `pattern` ('s' a sign, 'd' a
// digit, other characters literal)?
bool ends_with_shape(std::string_view s, std::string_view pattern) {
    if (s.size() < pattern.size()) return false;
    std::string_view tail = s.substr(s.size() - pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char p = pattern[i];
        char c = tail[i];
        // 's' accepts '+' or '-', 'd' any digit, and any other pattern character must match
        // literally.
        if (p == 's' ? (c != '+' && c != '-') : p == 'd' ? !is_digit(c) : c != p) return false;
    }
    return true;
}

std::size_t offset_suffix_length(std::string_view t) {
    if (!t.empty() && t.back() == 'Z') return 1;
    // Tried longest first. A text that fits none has no suffix.
    for (std::string_view shape : {"sdd:dd:dd.dddddd", "sdd:dd:dd", "sdd:dd"}) {
        if (ends_with_shape(t, shape)) return shape.size();
    }
    // Zero makes the whole text the body.
    return 0;
}

}  // namespace

std::string normalize_iso_text(std::string_view iso, const IsoTextOptions& options) {
    std::size_t suffix_length = offset_suffix_length(iso);
    std::string_view body = iso.substr(0, iso.size() - suffix_length);
    std::string_view suffix = iso.substr(iso.size() - suffix_length);
    if (options.omit_microseconds) {
        std::size_t dot = body.find('.');
        // The suffix is already split off, so a fractional offset's dot is never cut here. For
        // example, "10:00:00.123456+00:00" gives body "10:00:00".
        if (dot != std::string_view::npos) body = body.substr(0, dot);
    }
    // Only a text with a 'T' counts as a datetime; a date or a naive time gets no offset.
    if (suffix.empty() && options.naive_utc && body.find('T') != std::string_view::npos) suffix = "+00:00";
    // Runs after the naive case, so a naive datetime with both options ends in "Z".
    if (suffix == "+00:00" && options.utc_z) suffix = "Z";
    std::string out;
    out.reserve(body.size() + suffix.size());
    out.append(body);
    out.append(suffix);
    return out;
}

}  // namespace ostrel
