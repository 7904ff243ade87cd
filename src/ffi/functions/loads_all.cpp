// loads_all: every document of a YAML stream, as a list.
//
// The same preparation as loads, without schema and directives: the options
// that would need a round-trip document or include resolution are refused
// (after the input text is made, before the version sniff). One key cache
// serves all documents, so a key repeated across documents is one object.
#include <vector>

#include "common/stack_guard.hpp"
#include "ffi/convert/to_python.hpp"
#include "ffi/errors.hpp"
#include "ffi/functions/load_settings.hpp"
#include "ffi/functions/roads.hpp"
#include "ffi/input_text.hpp"

#include "ffi/messages.hpp"
namespace ostrel::ffi {

namespace {

constexpr OptionWord kRefusedOptions = OPT_ROUND_TRIP | OPT_INCLUDES | OPT_SECRETS | OPT_ENV_VAR;

PyRef load_all_plain(std::string_view text, const LoadSettings& settings, const ConversionOptions& conversion) {
    std::optional<DecodedStream> stream = decode_plain_stream(text, settings);
    if (!stream) return PyRef();
    const std::vector<YamlValue>& documents = stream->documents;
    // The list is made once every document is converted: tag callbacks run
    // meanwhile and must not find it with empty slots.
    std::vector<PyRef> converted;
    converted.reserve(documents.size());
    KeyCache cache;
    for (const YamlValue& document : documents) {
        PyRef object = with_stack_guard([&] { return value_to_python_inner(document, conversion, cache, 0); });
        if (!object) return object;
        converted.push_back(std::move(object));
    }
    PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(converted.size())));
    if (!list) return list;
    for (std::size_t i = 0; i < converted.size(); ++i)
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), converted[i].release());
    return list;
}

}  // namespace

PyRef run_loads_all(LoadsAllArgs& args) {
    std::optional<InputText> text = extract_input_text(args.data);
    if (!text) return PyRef();
    if (args.option & kRefusedOptions) {
        PyErr_SetString(PyExc_ValueError, messages::kLoadsAllRefusedOptions);
        return PyRef();
    }
    const LoadSettings settings = derive_load_settings(args.option, text->view());
    if (!check_tags_argument(args.tags)) return PyRef();

    if (args.option & OPT_ANNOTATED) {
        PyErr_SetString(PyExc_NotImplementedError, messages::kAnnotatedLoadAllNotBuilt);
        return PyRef();
    }
    return load_all_plain(text->view(), settings, conversion_options(args.option, args.tag_handler, args.tags));
}

}  // namespace ostrel::ffi
