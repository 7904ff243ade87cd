/*
 * Turns the option word and text into LoadSettings, then combines those settings with the caller's
 * tag callbacks to make decoder options. It also decodes the stream with the interpreter lock
 * released. plain_decode_options reads `tags` as a dict, so check_tags_argument must have accepted
 * it first. decode_plain_stream logs warnings only after a successful decode.
 */
#include "ffi/functions/load_settings.hpp"

#include <string>
#include <utility>
#include <vector>

#include "decode/version_sniff.hpp"
#include "ffi/errors.hpp"
#include "ffi/messages.hpp"
#include "ffi/runtime/interpreter_lock.hpp"
#include "ffi/runtime/ordinary_failure.hpp"

namespace ostrel::ffi {

LoadSettings derive_load_settings(OptionWord option, std::string_view text) {
    LoadSettings settings;
    // A sniffed version overrides the options: "%YAML 1.2" gives yaml11 false even with
    // OPT_YAML_1_1 set.
    if (auto version = sniff_yaml_version(text))
        settings.yaml11 = version->first == 1 && version->second == 1;
    else
        settings.yaml11 = (option & (OPT_YAML_1_1 | OPT_PYYAML_COMPAT | OPT_UPGRADE_1_1)) != 0;
    // With neither compat nor 1.1, the mode keeps its Yaml12Core default.
    if (option & OPT_PYYAML_COMPAT)
        settings.mode = ResolverMode::PyYamlCompat;
    else if (settings.yaml11)
        settings.mode = ResolverMode::Yaml11;
    settings.timestamps = (option & (OPT_PYYAML_COMPAT | OPT_TIMESTAMPS)) != 0;
    // The warning flag has effect only when 1.1 is actually in force, for example not under a
    // "%YAML 1.2" directive.
    settings.yaml11_warn = (option & OPT_YAML_1_1_WARN) && settings.yaml11;
    settings.dup_error = (option & OPT_DUPLICATE_KEYS_ERROR) != 0;
    // Masking both bits and comparing with WARN alone means warnings only when ERROR is unset:
    // with both flags set, duplicates raise and are not warned about.
    settings.dup_warn = (option & (OPT_DUPLICATE_KEYS_ERROR | OPT_DUPLICATE_KEYS_WARN)) == OPT_DUPLICATE_KEYS_WARN;
    settings.reject_complex = (option & OPT_REJECT_COMPLEX_KEYS) != 0;
    return settings;
}

namespace {

// The tags the caller's callbacks take, by the names apply_custom_tag looks
// them up by. A key of `tags` that is no str, or has no UTF-8 form, names
// no tag. Nullopt with an error to pass on.
std::optional<TagConversions> tag_conversions(const ConversionOptions& conversion) {
    std::vector<std::string> named;
    if (conversion.tags) {
        Py_ssize_t position = 0;
        PyObject* key = nullptr;
        PyObject* callback = nullptr;
        // PyDict_Next yields borrowed references in dict order; non-str keys are skipped silently.
        while (PyDict_Next(conversion.tags, &position, &key, &callback)) {
            if (!PyUnicode_Check(key)) continue;
            Py_ssize_t size = 0;
            const char* data = PyUnicode_AsUTF8AndSize(key, &size);
            if (!data) {
                // A key with no UTF-8 form is skipped when its failure can be cleared; any other
                // failure ends the call with nullopt.
                if (!clear_ordinary_failure()) return std::nullopt;
                continue;
            }
            named.emplace_back(data, static_cast<std::size_t>(size));
        }
    }
    // Only whether a tag handler exists matters to decoding, so it is passed as a bool.
    return TagConversions(std::move(named), conversion.tag_handler != nullptr, conversion.passthrough_tag);
}

}  // namespace

std::optional<ostrel::DecodeOptions> plain_decode_options(const LoadSettings& settings,
                                                          const ConversionOptions& conversion) {
    std::optional<TagConversions> tags = tag_conversions(conversion);
    if (!tags) return std::nullopt;
    return ostrel::DecodeOptions{
        .mode = settings.mode,
        .dup_error = settings.dup_error,
        .reject_complex = settings.reject_complex,
        .timestamps = settings.timestamps,
        .dup_warn = settings.dup_warn,
        .yaml11_warn = settings.yaml11_warn,
        .tags = std::move(*tags),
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
    // A null `tags` means the argument was not given, which is accepted.
    if (!tags || PyDict_Check(tags)) return true;
    PyErr_SetString(PyExc_TypeError, messages::kTagsNotMapping);
    return false;
}

std::optional<DecodedStream> decode_plain_stream(std::string_view text, const LoadSettings& settings,
                                                 const ConversionOptions& conversion) {
    const std::optional<ostrel::DecodeOptions> options = plain_decode_options(settings, conversion);
    if (!options) return std::nullopt;
    // The lambda captures `text` and `options` by reference; both live until the call returns.
    auto decoded = without_interpreter_lock([&] { return decode_stream(text, *options); });
    if (!decoded) {
        raise_load_error(decoded.error());
        return std::nullopt;
    }
    log_warnings(decoded->warnings);
    return std::move(*decoded);
}

bool may_convert_while_decoding(const LoadSettings& settings, const ConversionOptions& conversion) noexcept {
    // All four must be absent: for example, dup_warn alone forces conversion after the whole
    // stream.
    return !conversion.tags && !conversion.tag_handler && !settings.dup_warn && !settings.yaml11_warn;
}

}  // namespace ostrel::ffi
