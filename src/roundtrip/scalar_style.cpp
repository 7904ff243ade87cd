#include "roundtrip/scalar_style.hpp"

#include "common/utf8.hpp"
#include "encode/plain_scalar.hpp"

namespace ostrel {

namespace {

// A character the scanner refuses: only double quotes can carry it, as an
// escape.
bool has_refused_character(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    for (; p < end; ++p) {
        if (utf8::refused_code_point(p, end)) return true;
    }
    return false;
}

}  // namespace

ScalarStyle choose_scalar_style(std::string_view text, bool prefer_double_quotes, ResolverMode mode, bool timestamps) {
    // The YAML 1.1 modes quote timestamp shapes already; a YAML 1.2 document
    // that reads timestamps would read such a plain string as a date.
    if (!plain_scalar_needs_quotes(mode, text) && !(timestamps && looks_like_yaml11_timestamp(text))) {
        return ScalarStyle::Plain;
    }
    if (prefer_double_quotes || text.find_first_of("'\n\r") != std::string_view::npos || has_refused_character(text)) {
        return ScalarStyle::DoubleQuoted;
    }
    return ScalarStyle::SingleQuoted;
}

}  // namespace ostrel
