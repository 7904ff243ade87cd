/*
 * Renders decoded values as compact test text and runs a whole decode into one string. render_into
 * appends each value to one shared output string. It recurses into sequence items, mapping keys
 * and values, and tagged inner values, running each nested call through with_stack_guard.
 * decode_render either reports the decode error with its position, or lists every rendered
 * document and then every warning, one per line.
 */
#include "render.hpp"

#include <variant>

#include "common/stack_guard.hpp"
#include "value/scalar_text.hpp"

namespace ostrel::testing {
namespace {

// Every case returns, so no kind falls through to the next. Appending to one string lets nested
// containers build the result without temporary copies.
void render_into(std::string& out, const YamlValue& value) {
    switch (value.kind()) {
        case ValueKind::Null: out += "null"; return;
        case ValueKind::Bool: out += value.as_bool() ? "true" : "false"; return;
        case ValueKind::Int: out += std::to_string(value.as_int()); return;
        case ValueKind::BigInt:
            out += "big:";
            out += value.as_big_int().view();
            return;
        case ValueKind::Float: out += format_float(value.as_float()); return;
        case ValueKind::String:
            out += '"';
            out += escape_double_quoted(value.as_string().view());
            out += '"';
            return;
        case ValueKind::Timestamp:
            out += "ts:";
            out += format_timestamp(value.as_timestamp());
            return;
        case ValueKind::Sequence: {
            out += '[';
            // The flag puts ", " before every item but the first, so two items give "[a, b]" and
            // no items give "[]".
            bool first = true;
            for (const YamlValue& item : value.items()) {
                if (!first) out += ", ";
                first = false;
                with_stack_guard([&] { render_into(out, item); });
            }
            out += ']';
            return;
        }
        case ValueKind::Mapping: {
            out += '{';
            bool first = true;
            for (const MappingPair& pair : value.pairs()) {
                if (!first) out += ", ";
                first = false;
                with_stack_guard([&] { render_into(out, pair.key); });
                out += ": ";
                with_stack_guard([&] { render_into(out, pair.value); });
            }
            out += '}';
            return;
        }
        case ValueKind::Tagged:
            // The tag is written as stored, then one space, then the inner value, e.g. "!tag
            // value".
            out += value.tagged().tag.view();
            out += ' ';
            with_stack_guard([&] { render_into(out, *value.tagged().value); });
            return;
    }
}

}  // namespace

std::string render(const YamlValue& value) {
    std::string out;
    render_into(out, value);
    return out;
}

std::string decode_render(std::string_view text, const DecodeOptions& options) {
    auto decoded = decode_stream(text, options);
    if (!decoded) {
        const LoadError& e = decoded.error();
        return e.message + " at line " + std::to_string(e.span.line + 1) + ", column " +
               std::to_string(e.span.column + 1);
    }
    std::string out;
    for (const YamlValue& doc : decoded->documents) {
        // The separator goes only between entries, so a stream with no documents starts directly
        // with its first warning line.
        if (!out.empty()) out += '\n';
        out += render(doc);
    }
    for (const std::string& w : decoded->warnings) {
        if (!out.empty()) out += '\n';
        out += "warning: " + w;
    }
    return out;
}

}  // namespace ostrel::testing
