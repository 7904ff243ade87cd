// Texts of scalars that every writer shares: floats, integers, timestamps
// and the two quoted forms. The plain YAML writer, the JSON writer, the
// decoder's merge-key identity and the round-trip writer all format through
// here, so one value always has one text.
//
// Every function is pure and locale-independent (std::to_chars, never
// printf). The `append_*` and `write_*` forms write straight into a caller's
// buffer, a std::string or the writers' ByteBuffer; the returning forms are
// conveniences over them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/byte_buffer.hpp"
#include "resolver/timestamp.hpp"

namespace ostrel {

// Longest text append_float can produce ("-2.2250738585072014e-308" is 24).
inline constexpr std::size_t kMaxFloatText = 32;

// Shortest text that reads back as exactly `v`, always with a "." so it is
// never mistaken for an integer: positional for decimal exponents -4..15
// ("100.0", "0.0001", "-0.0"), otherwise mantissa and a signed exponent of at
// least two digits ("1.0e-05", "1.152921504606847e+18"). Infinities are
// ".inf"/"-.inf", every NaN ".nan".
template <class Out>
void append_float(Out& out, double v);
std::string format_float(double v);

// Decimal, with "-" for negative values.
template <class Out>
void append_integer(Out& out, std::int64_t v);

// "2001-02-03", or "2001-02-03T04:05:06[.ffffff][+hh:mm]": the fraction only
// when non-zero, the offset only when present (UTC is "+00:00", never "Z").
template <class Out>
void append_timestamp(Out& out, const YamlTimestamp& t);
std::string format_timestamp(const YamlTimestamp& t);

// Body of a double-quoted YAML scalar, without the quotes: \0 \t \n \r \" \\,
// \xNN for the other C0 controls, U+007F and C1 controls except U+0085,
// \ufffe and \uffff; everything else (U+0085 included) as it is. The text is
// UTF-8; bytes are copied in runs. With `escape_unicode_breaks`, U+0085,
// U+2028 and U+2029 are written as \N, \L and \P, for YAML 1.1 readers
// (PyYAML) that take them as line breaks.
template <class Out>
void append_escaped_double_quoted(Out& out, std::string_view text, bool escape_unicode_breaks = false);
std::string escape_double_quoted(std::string_view text);

// '"' + escaped body + '"'.
template <class Out>
void write_double_quoted(std::string_view text, Out& out);
// "'" + text with every "'" doubled + "'".
template <class Out>
void write_single_quoted(std::string_view text, Out& out);
// The single-quoted body alone ("'" doubled), without the quotes.
template <class Out>
void append_single_quoted_body(Out& out, std::string_view text);

// Defined for these two buffers only.
#define OSTREL_SCALAR_TEXT_FOR(Out, prefix)                                               \
    prefix template void append_float<Out>(Out&, double);                                 \
    prefix template void append_integer<Out>(Out&, std::int64_t);                         \
    prefix template void append_timestamp<Out>(Out&, const YamlTimestamp&);               \
    prefix template void append_escaped_double_quoted<Out>(Out&, std::string_view, bool); \
    prefix template void write_double_quoted<Out>(std::string_view, Out&);                \
    prefix template void write_single_quoted<Out>(std::string_view, Out&);                \
    prefix template void append_single_quoted_body<Out>(Out&, std::string_view);
OSTREL_SCALAR_TEXT_FOR(std::string, extern)
OSTREL_SCALAR_TEXT_FOR(ByteBuffer, extern)

}  // namespace ostrel
