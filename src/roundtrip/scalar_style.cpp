#include "roundtrip/scalar_style.hpp"

#include "encode/plain_scalar.hpp"

namespace ostrel {

ScalarStyle choose_scalar_style(std::string_view text, bool prefer_double_quotes, ResolverMode mode) {
    if (!plain_scalar_needs_quotes(mode, text)) return ScalarStyle::Plain;
    if (prefer_double_quotes || text.find_first_of("'\n\r") != std::string_view::npos) {
        return ScalarStyle::DoubleQuoted;
    }
    return ScalarStyle::SingleQuoted;
}

}  // namespace ostrel
