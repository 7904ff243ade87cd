// Settings of the YAML writer, built by dumps from the option bits and the
// `width` argument. Kept by round-trip documents too (their null style).
#pragma once

#include <cstdint>

#include "resolver/resolver.hpp"

namespace ostrel {

// How a null is written.
enum class NullStyle : std::uint8_t {
    Keyword = 0,  // "null" everywhere
    Empty = 1,    // nothing after "key:" and "-"; "null" in flow and at the root
    Tilde = 2,    // "~" everywhere
};

struct EmitOptions {
    std::uint32_t indent = 2;  // block mapping step and flow continuation step
    std::uint32_t width = 0;   // fold at this many bytes; 0 never folds
    NullStyle null_style = NullStyle::Empty;
    // Which reader a plain string must survive unchanged.
    ResolverMode resolver_mode = ResolverMode::Yaml12Core;
    bool sort_keys = false;
    bool flow_style = false;  // every collection in flow form
    bool explicit_start = false;
    bool explicit_end = false;
    bool prefer_double_quotes = true;
    bool indentless_sequences = false;  // a sequence under a key starts at the key's column
};

}  // namespace ostrel
