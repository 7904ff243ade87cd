// What loads and loads_all share: the settings a call derives from its
// option word and its text, the `tags` check, and the plain decode of the
// whole stream with the interpreter lock released.
//
// Which rules resolve plain scalars: a "%YAML" directive among the leading
// lines decides YAML 1.1 (exactly "1.1") or not (any other version), even
// against the options; without one, any of OPT_YAML_1_1, OPT_PYYAML_COMPAT
// and OPT_UPGRADE_1_1 asks for YAML 1.1. OPT_PYYAML_COMPAT then narrows the
// rules to PyYAML's whatever the directive says.
#pragma once

#include <optional>
#include <string_view>

#include "decode/decoder.hpp"
#include "ffi/convert/to_python.hpp"
#include "ffi/options.hpp"
#include "ffi/runtime/py_ref.hpp"

namespace ostrel::ffi {

struct LoadSettings {
    bool yaml11 = false;
    ResolverMode mode = ResolverMode::Yaml12Core;
    bool timestamps = false;
    bool yaml11_warn = false;
    bool dup_error = false;
    bool dup_warn = false;
    bool reject_complex = false;
};

LoadSettings derive_load_settings(OptionWord option, std::string_view text);

// The switches of the plain decoder for these settings, and what the
// conversion that follows makes of custom tags (which keys are one key).
// Nullopt with an error to pass on (memory ran out reading `tags`).
std::optional<ostrel::DecodeOptions> plain_decode_options(const LoadSettings& settings,
                                                          const ConversionOptions& conversion);

// The caller's tag callbacks and OPT_PASSTHROUGH_TAG, for conversion.
ConversionOptions conversion_options(OptionWord option, PyObject* tag_handler, PyObject* tags);

// `tags`, when given, must be a dict (or subclass): false with TypeError set.
bool check_tags_argument(PyObject* tags);

// Decodes every document of `text` with the interpreter lock released, then
// sends the warnings to the logger. Nullopt with the load error raised.
std::optional<DecodedStream> decode_plain_stream(std::string_view text, const LoadSettings& settings,
                                                 const ConversionOptions& conversion);

// Whether the plain road may convert each document as soon as it is decoded
// (StreamDecoder) rather than after the whole stream: when converting runs
// none of the caller's code (no tag callbacks) and nothing is logged (no
// warnings), the caller cannot tell the two apart but by the memory they
// take. A failure anywhere in the stream must still win over a conversion
// failure: the streaming roads decode to the end before they raise one.
bool may_convert_while_decoding(const LoadSettings& settings, const ConversionOptions& conversion) noexcept;

}  // namespace ostrel::ffi
