#include "ffi/functions/load_settings.hpp"

#include "decode/version_sniff.hpp"
#include "ffi/errors.hpp"
#include "ffi/messages.hpp"
#include "ffi/runtime/interpreter_lock.hpp"

namespace ostrel::ffi {

LoadSettings derive_load_settings(OptionWord option, std::string_view text) {
    LoadSettings settings;
    if (auto version = sniff_yaml_version(text))
        settings.yaml11 = version->first == 1 && version->second == 1;
    else
        settings.yaml11 = (option & (OPT_YAML_1_1 | OPT_PYYAML_COMPAT | OPT_UPGRADE_1_1)) != 0;
    if (option & OPT_PYYAML_COMPAT)
        settings.mode = ResolverMode::PyYamlCompat;
    else if (settings.yaml11)
        settings.mode = ResolverMode::Yaml11;
    settings.timestamps = (option & (OPT_PYYAML_COMPAT | OPT_TIMESTAMPS)) != 0;
    settings.yaml11_warn = (option & OPT_YAML_1_1_WARN) && settings.yaml11;
    settings.dup_error = (option & OPT_DUPLICATE_KEYS_ERROR) != 0;
    settings.dup_warn = (option & (OPT_DUPLICATE_KEYS_ERROR | OPT_DUPLICATE_KEYS_WARN)) == OPT_DUPLICATE_KEYS_WARN;
    settings.reject_complex = (option & OPT_REJECT_COMPLEX_KEYS) != 0;
    return settings;
}

ostrel::DecodeOptions plain_decode_options(const LoadSettings& settings) {
    return ostrel::DecodeOptions{
        .mode = settings.mode,
        .dup_error = settings.dup_error,
        .reject_complex = settings.reject_complex,
        .timestamps = settings.timestamps,
        .dup_warn = settings.dup_warn,
        .yaml11_warn = settings.yaml11_warn,
    };
}

ConversionOptions conversion_options(OptionWord option, PyObject* tag_handler, PyObject* tags) {
    return ConversionOptions{
        .tag_handler = tag_handler,
        .tags = tags,
        .passthrough_tag = (option & OPT_PASSTHROUGH_TAG) != 0,
    };
}

bool check_tags_argument(PyObject* tags) {
    if (!tags || PyDict_Check(tags)) return true;
    PyErr_SetString(PyExc_TypeError, messages::kTagsNotMapping);
    return false;
}

std::optional<DecodedStream> decode_plain_stream(std::string_view text, const LoadSettings& settings) {
    const ostrel::DecodeOptions options = plain_decode_options(settings);
    auto decoded = without_interpreter_lock([&] { return decode_stream(text, options); });
    if (!decoded) {
        raise_load_error(decoded.error());
        return std::nullopt;
    }
    log_warnings(decoded->warnings);
    return std::move(*decoded);
}

bool may_convert_while_decoding(const LoadSettings& settings, const ConversionOptions& conversion) noexcept {
    return !conversion.tags && !conversion.tag_handler && !settings.dup_warn && !settings.yaml11_warn;
}

}  // namespace ostrel::ffi
