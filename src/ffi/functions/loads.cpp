// loads: YAML text in, the first document as Python objects out.
//
// Every call goes through the same preparation, in a fixed order so that a
// bad call fails the same way whatever else is wrong with it: the argument
// conversions (done by the entry), the input text, the schema arguments,
// the version sniff, then `tags`. The option word then picks the road.
//
// The plain road decodes the whole stream with the interpreter lock
// released (so a syntax error in a later document still raises), checks the
// first document against the schema, if any, and converts only the first
// document.
#include "ffi/convert/to_python.hpp"
#include "ffi/errors.hpp"
#include "ffi/functions/load_settings.hpp"
#include "ffi/functions/roads.hpp"
#include "ffi/functions/schema_validation.hpp"
#include "ffi/input_text.hpp"
#include "ffi/messages.hpp"
#include "ffi/runtime/interpreter_lock.hpp"
#include "ffi/runtime/interpreter_stack.hpp"

namespace ostrel::ffi {

namespace {

PyRef load_plain(std::string_view text, const LoadSettings& settings, PyObject* schema,
                 const ConversionOptions& conversion) {
    std::optional<DecodedStream> stream = decode_plain_stream(text, settings, conversion);
    if (!stream) return PyRef();
    if (stream->documents.empty()) return none();
    if (schema && !validate_text_with_schema(text, schema, settings.mode)) return PyRef();
    ConversionOptions converting = conversion;
    converting.merge_span = stream->merge_span;
    return value_to_python(stream->documents.front(), converting);
}

// The same, converting the first document as soon as it is decoded; the
// rest of the stream is decoded (for its failures) a document at a time,
// dropping each.
PyRef load_first_streaming(std::string_view text, const LoadSettings& settings, const ConversionOptions& conversion) {
    // Within the interpreter's reserve: a failure found after the first
    // document was converted frees it, however deep, in there too.
    return with_interpreter_stack([&]() -> PyRef {
        const std::optional<DecodeOptions> options = plain_decode_options(settings, conversion);
        if (!options) return PyRef();
        StreamDecoder decoder(text, *options);
        PyRef first;
        bool seen = false;
        PyObject* failed = nullptr;  // a conversion failure, raised once the stream has decoded
        while (!decoder.finished()) {
            auto stepped = without_interpreter_lock([&]() -> std::expected<void, LoadError> {
                do {
                    if (auto step = decoder.step(); !step) return step;
                    if (seen) decoder.release_documents();
                } while (!decoder.finished() && (seen || decoder.documents().empty()));
                return {};
            });
            if (!stepped) {
                Py_XDECREF(failed);
                raise_load_error(stepped.error());
                return PyRef();
            }
            if (!seen && !decoder.documents().empty()) {
                seen = true;
                first = value_to_python(decoder.documents().front(), conversion);
                if (!first) failed = PyErr_GetRaisedException();
                decoder.release_documents();
            }
        }
        if (failed) {
            PyErr_SetRaisedException(failed);
            return PyRef();
        }
        return seen ? std::move(first) : none();
    });
}

}  // namespace

PyRef run_loads(LoadsArgs& args) {
    std::optional<InputText> text = extract_input_text(args.data);
    if (!text) return PyRef();
    std::optional<PyRef> schema = settle_schema(args.schema, args.schema_resolver, text->view());
    if (!schema) return PyRef();
    const LoadSettings settings = derive_load_settings(args.option, text->view());
    if (!check_tags_argument(args.tags)) return PyRef();

    if (args.option & OPT_ROUND_TRIP) return load_roundtrip(args, text->view(), settings, schema->get());
    if (args.option & (OPT_ANNOTATED | OPT_INCLUDES | OPT_SECRETS | OPT_ENV_VAR))
        return load_annotated(text->view(), settings, args, schema->get());
    const ConversionOptions conversion = conversion_options(args.option, args.tag_handler, args.tags);
    // Validation composes the first document again from the text, so the
    // document-at-a-time road is taken only without a schema.
    if (!schema->get() && may_convert_while_decoding(settings, conversion))
        return load_first_streaming(text->view(), settings, conversion);
    return load_plain(text->view(), settings, schema->get(), conversion);
}

}  // namespace ostrel::ffi
