// loads with OPT_ROUND_TRIP: the text composed into node trees that keep
// comments, styles and layout, checked, and handed back as an OstrelDocument.
//
// Everything runs with the interpreter lock held. The order of the steps is
// part of the behaviour: the null-style conflict before any parsing; then
// composing, or with a directive flag the directive load (composing and
// expanding, its warnings, the missing names); the YAML 1.1 warnings; the
// upgrade to YAML 1.2; the duplicate-key error, or else the duplicate-key
// warnings; the schema, on the upgraded trees. A directive load's document
// keeps the file table, for writing included files back. Warnings already sent stay sent when a later step fails. Tags,
// tag_handler, OPT_PASSTHROUGH_TAG, OPT_ANNOTATED and OPT_REJECT_COMPLEX_KEYS have no effect here.
#include <memory>

#include "ffi/classes/document.hpp"
#include "ffi/errors.hpp"
#include "ffi/functions/directive_load.hpp"
#include "ffi/functions/load_settings.hpp"
#include "ffi/functions/roads.hpp"
#include "ffi/functions/schema_validation.hpp"
#include "ffi/messages.hpp"
#include "nodes/composer.hpp"
#include "roundtrip/duplicate_keys.hpp"
#include "roundtrip/yaml11_scalars.hpp"

namespace ostrel::ffi {

PyRef load_roundtrip(const LoadsArgs& args, std::string_view text, const LoadSettings& settings, PyObject* schema) {
    const OptionWord option = args.option;
    if ((option & OPT_NULL_AS_KEYWORD) && (option & OPT_NULL_AS_TILDE)) {
        PyErr_SetString(PyExc_ValueError, messages::kNullStylesExclusive);
        return PyRef();
    }

    DocumentPayload payload;
    // The document keeps the text (as to_yaml hands it out while unedited).
    payload.text = std::make_unique<const std::string>(text);
    if (option & (OPT_INCLUDES | OPT_SECRETS | OPT_ENV_VAR)) {
        // The trees borrow the file table's texts, which move with it.
        std::optional<DirectiveLoad> loaded = run_directive_load(args, text);
        if (!loaded) return PyRef();
        payload.files = std::move(loaded->files);
        payload.documents = std::move(loaded->documents);
    } else {
        // The trees borrow from this very copy.
        auto roots = parse_roundtrip_documents(*payload.text);
        if (!roots) return raise_exception(parse_error_exception(roots.error().message, roots.error().span));
        payload.documents = std::move(*roots);
    }

    const bool upgrade = (option & OPT_UPGRADE_1_1) != 0;
    const bool double_quotes = (option & OPT_SINGLE_QUOTES) == 0;
    if (settings.yaml11_warn) log_warnings(collect_yaml11_warnings_all(payload.documents, settings.mode));
    if (upgrade) {
        for (YamlNode& root : payload.documents) {
            if (upgrade_yaml11_scalars(root, settings.mode, double_quotes)) payload.edited = true;
        }
    }
    if (settings.dup_error) {
        if (auto checked = first_duplicate_key_error(payload.documents, settings.mode); !checked) {
            return raise_exception(duplicate_key_exception(checked.error().message, checked.error().span));
        }
    } else if (settings.dup_warn) {
        log_warnings(collect_duplicate_key_warnings(payload.documents, settings.mode));
    }
    if (!validate_documents_with_schema(settings.mode, payload.documents, schema)) {
        return PyRef();
    }

    payload.source = true;
    payload.double_quotes = double_quotes;
    payload.upgraded = upgrade;
    payload.timestamps = settings.timestamps;
    payload.null_style = (option & OPT_NULL_AS_KEYWORD) ? NullStyle::Keyword
                         : (option & OPT_NULL_AS_TILDE) ? NullStyle::Tilde
                                                        : NullStyle::Empty;
    payload.resolver_mode = upgrade ? ResolverMode::Yaml12Core : settings.mode;
    return make_document(std::move(payload));
}

}  // namespace ostrel::ffi
