// The JSON writer behind to_json: a plain value tree as compact or indented
// JSON text.
//
// Tags are dropped (the inner value is written). Mapping keys become strings:
// scalars by their text ("null", "true", "1", "1.5"; a non-finite float key
// is "null"), timestamps by their ISO text, and a collection key is the one
// failure. Every key of a mapping is checked before its "{" is written.
// Floats that JSON cannot express (infinities, NaN) are written as null;
// U+2028 and U+2029 are escaped so the text is also valid JavaScript.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "common/byte_buffer.hpp"
#include "common/byte_scan.hpp"
#include "encode/emit_error.hpp"
#include "value/value.hpp"

namespace ostrel {

struct JsonOptions {
    std::uint32_t indent = 0;  // 0: compact; else spaces per level, and ": " after keys
    bool sort_keys = false;    // pairs ordered by key text bytes, stably
};

// Appends the JSON text of `value` at nesting `depth` (0 for a document).
// On failure `out` holds a partial text that the caller discards.
std::expected<void, EmitError> write_json(ByteBuffer& out, const YamlValue& value, const JsonOptions& options,
                                          std::uint32_t depth = 0);

// One value at `depth`; collections recurse through the stack guard.
std::expected<void, EmitError> write_json_value(ByteBuffer& out, const YamlValue& value, const JsonOptions& options,
                                                std::uint32_t depth);

// A finite float's text ("1.0e+20", "-0.0"), else "null".
void write_json_float(ByteBuffer& out, double v);

// A JSON string: quotes, the escapes \" \\ \b \t \n \f \r, \u00XX for other
// controls, \u2028 and \u2029; all else (DEL, "/", other UTF-8) unchanged.
void write_json_string_slow(ByteBuffer& out, std::string_view text);
inline void write_json_string(ByteBuffer& out, std::string_view text) {
    // Short text with nothing to escape, the usual case, stays inline: one
    // test, one reservation, one copy.
    const std::size_t n = text.size();
    if (n <= 16 &&
        byte_scan::short_is_ordinary<byte_scan::JsonSpecial>(reinterpret_cast<const unsigned char*>(text.data()), n)) {
        char* to = out.prepare(n + 2);
        to[0] = '"';
        copy_bytes(to + 1, text.data(), n);
        to[n + 1] = '"';
        out.commit(n + 2);
        return;
    }
    write_json_string_slow(out, text);
}

}  // namespace ostrel
