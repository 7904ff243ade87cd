// yaml_version: the version a text declares in a leading "%YAML" line, as
// "major.minor", or None. The text is never parsed as YAML.
#include <string>

#include "decode/version_sniff.hpp"
#include "ffi/functions/roads.hpp"
#include "ffi/input_text.hpp"

namespace ostrel::ffi {

PyRef run_yaml_version(YamlVersionArgs& args) {
    std::optional<InputText> text = extract_input_text(args.data);
    if (!text) return PyRef();
    const auto version = sniff_yaml_version(text->view());
    if (!version) return none();
    const std::string formatted = std::to_string(version->first) + "." + std::to_string(version->second);
    return PyRef::steal(PyUnicode_FromStringAndSize(formatted.data(), static_cast<Py_ssize_t>(formatted.size())));
}

}  // namespace ostrel::ffi
