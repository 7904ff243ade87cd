// loads_all: every document of a YAML stream, as a list.
//
// The same preparation as loads, without schema and directives: the options
// that would need a round-trip document or include resolution are refused
// (after the input text is made, before the version sniff). One key cache
// serves all documents, so a key repeated across documents is one object.
#include <vector>

#include "ffi/convert/to_python.hpp"
#include "ffi/errors.hpp"
#include "ffi/functions/load_settings.hpp"
#include "ffi/functions/roads.hpp"
#include "ffi/input_text.hpp"
#include "ffi/messages.hpp"
#include "ffi/runtime/interpreter_lock.hpp"
#include "ffi/runtime/interpreter_stack.hpp"

namespace ostrel::ffi {

namespace {

constexpr OptionWord kRefusedOptions = OPT_ROUND_TRIP | OPT_INCLUDES | OPT_SECRETS | OPT_ENV_VAR;

PyRef load_all_plain(std::string_view text, const LoadSettings& settings, const ConversionOptions& conversion) {
    std::optional<DecodedStream> stream = decode_plain_stream(text, settings, conversion);
    if (!stream) return PyRef();
    const std::vector<YamlValue>& documents = stream->documents;
    ConversionOptions converting = conversion;
    converting.merge_span = stream->merge_span;
    KeyCache cache;
    // Within the interpreter's reserve: a failure in a later document frees
    // the earlier ones, however deep, in there too.
    return with_interpreter_stack([&] {
        // The list is made once every document is converted: tag callbacks
        // run meanwhile and must not find it with empty slots.
        std::vector<PyRef> converted;
        converted.reserve(documents.size());
        for (const YamlValue& document : documents) {
            PyRef object = value_to_python_inner(document, converting, cache, 0);
            if (!object) return object;
            converted.push_back(std::move(object));
        }
        PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(converted.size())));
        if (!list) return list;
        for (std::size_t i = 0; i < converted.size(); ++i)
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), converted[i].release());
        return list;
    });
}

// Decoded documents wait for conversion in batches of this many (or fewer,
// at the end): the interpreter lock is taken once per batch.
constexpr std::size_t kBatchDocuments = 64;

// The same list, built while the stream is decoded: each batch of
// documents is converted and its trees and events dropped before the next
// is decoded, so memory holds the objects made and about one batch besides.
PyRef load_all_streaming(std::string_view text, const LoadSettings& settings, const ConversionOptions& conversion) {
    // Within the interpreter's reserve: a failure found after a batch was
    // converted frees its documents, however deep, in there too.
    return with_interpreter_stack([&]() -> PyRef {
        const std::optional<DecodeOptions> options = plain_decode_options(settings, conversion);
        if (!options) return PyRef();
        StreamDecoder decoder(text, *options);
        std::vector<PyRef> converted;
        KeyCache cache;
        PyObject* failed = nullptr;  // a conversion failure, raised once the stream has decoded
        while (!decoder.finished()) {
            auto stepped = without_interpreter_lock([&]() -> std::expected<void, LoadError> {
                do {
                    if (auto step = decoder.step(); !step) return step;
                } while (!decoder.finished() && decoder.documents().size() < kBatchDocuments);
                return {};
            });
            if (!stepped) {
                Py_XDECREF(failed);
                raise_load_error(stepped.error());
                return PyRef();
            }
            for (std::size_t i = 0; !failed && i < decoder.documents().size(); ++i) {
                const YamlValue& document = decoder.documents()[i];
                PyRef object = value_to_python_inner(document, conversion, cache, 0);
                if (!object) {
                    failed = PyErr_GetRaisedException();
                    break;
                }
                converted.push_back(std::move(object));
            }
            decoder.release_documents();
        }
        if (failed) {
            PyErr_SetRaisedException(failed);
            return PyRef();
        }
        PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(converted.size())));
        if (!list) return list;
        for (std::size_t i = 0; i < converted.size(); ++i)
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), converted[i].release());
        return list;
    });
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

    const ConversionOptions conversion = conversion_options(args.option, args.tag_handler, args.tags);
    if (args.option & OPT_ANNOTATED) return load_all_annotated(text->view(), settings, args.option, conversion);
    if (may_convert_while_decoding(settings, conversion)) return load_all_streaming(text->view(), settings, conversion);
    return load_all_plain(text->view(), settings, conversion);
}

}  // namespace ostrel::ffi
