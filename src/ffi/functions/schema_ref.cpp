// schema_ref: the schema a text names for itself in a leading
// "# yaml-language-server: $schema=..." comment, as a str, or None. Only the
// leading comment and blank lines are read; the text is never parsed as YAML.
#include <string>

#include "ffi/functions/roads.hpp"
#include "ffi/input_text.hpp"
#include "schema/schema_reference.hpp"

namespace ostrel::ffi {

PyRef run_schema_ref(SchemaRefArgs& args) {
    std::optional<InputText> text = extract_input_text(args.data);
    if (!text) return PyRef();
    const std::optional<std::string> reference = find_schema_reference(text->view());
    if (!reference) return none();
    return PyRef::steal(PyUnicode_DecodeUTF8(reference->data(), static_cast<Py_ssize_t>(reference->size()), "strict"));
}

}  // namespace ostrel::ffi
