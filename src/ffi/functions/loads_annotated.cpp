// loads and loads_all with OPT_ANNOTATED, and loads with the configuration
// directives (OPT_INCLUDES, OPT_SECRETS, OPT_ENV_VAR) without OPT_ROUND_TRIP:
// node trees composed (and expanded), checked, and converted to Python
// objects that carry their source positions (OPT_ANNOTATED) or to plain ones.
//
// The order of the steps is part of the behaviour, since the first failure
// wins and warnings already sent stay sent:
//  1. with OPT_ANNOTATED or OPT_REJECT_COMPLEX_KEYS, a check decode of the
//     loaded text by the plain decoder, with the interpreter lock released,
//     rejecting complex keys when asked and nothing else (its values and
//     warnings are dropped): its syntax errors win over everything later;
//  2. the trees: composed, or composed and expanded for directive loads;
//  3. the same check decode of every further file of a directive load that
//     has text, with the lock held, naming that file in the error;
//  4. duplicate keys (the error, else the warnings), then the YAML 1.1
//     warnings, then the schema (loads only);
//  5. the conversion: loads converts the first document, loads_all every
//     document; aliases are bound within their own document (the composer
//     refuses any other).
// Dates and times are read only in the PyYAML-compatible mode on these
// roads; OPT_TIMESTAMPS is not consulted.
#include <memory>
#include <optional>
#include <vector>

#include "directives/directive_load.hpp"
#include "ffi/convert/annotated_conversion.hpp"
#include "ffi/errors.hpp"
#include "ffi/functions/directive_load.hpp"
#include "ffi/functions/load_settings.hpp"
#include "ffi/functions/roads.hpp"
#include "ffi/functions/schema_validation.hpp"
#include "ffi/runtime/interpreter_lock.hpp"
#include "ffi/runtime/interpreter_stack.hpp"
#include "nodes/anchor_table.hpp"
#include "nodes/composer.hpp"
#include "nodes/content_tree.hpp"
#include "roundtrip/duplicate_keys.hpp"
#include "roundtrip/yaml11_scalars.hpp"

namespace ostrel::ffi {

namespace {

// The trees of one load and the file table whose texts they borrow (for a
// load without directives, the loaded text itself, which the call keeps).
struct LoadedTrees {
    // Declared first, freed last.
    FileTable files;
    std::vector<YamlNode> documents;
};

// Decodes `text` for its failures only; the documents are dropped as soon
// as they are decoded. Without the interpreter lock unless `locked`.
std::optional<LoadError> check_decode(std::string_view text, ResolverMode mode, bool reject_complex, bool locked) {
    const DecodeOptions options{.mode = mode, .reject_complex = reject_complex};
    auto run = [&]() -> std::optional<LoadError> {
        StreamDecoder decoder(text, options);
        while (!decoder.finished()) {
            if (auto step = decoder.step(); !step) return std::move(step.error());
            decoder.release_documents();
        }
        return std::nullopt;
    };
    if (locked) return run();
    return without_interpreter_lock(run);
}

// The file names of the table by file id, as str (invalid UTF-8 replaced).
std::optional<std::vector<PyRef>> file_names(const FileTable& files) {
    std::vector<PyRef> names;
    names.reserve(files.paths.size());
    for (const std::string& path : files.paths) {
        PyRef name = PyRef::steal(PyUnicode_DecodeUTF8(path.data(), static_cast<Py_ssize_t>(path.size()), "replace"));
        if (!name) return std::nullopt;
        names.push_back(std::move(name));
    }
    return names;
}

// The path of a file that is not the loaded text, for errors.
std::optional<std::string_view> included_file(const FileTable& files, std::uint32_t file_id) {
    if (file_id == 0 || file_id >= files.size()) return std::nullopt;
    return std::string_view(files.paths[file_id]);
}

// The duplicate-key policy and the YAML 1.1 warnings over all documents.
// False with the error raised.
bool check_trees(const LoadedTrees& trees, const LoadSettings& settings) {
    if (settings.dup_error) {
        if (auto checked = first_duplicate_key_error(trees.documents, settings.mode); !checked) {
            const DuplicateKeyError& error = checked.error();
            raise_exception(
                duplicate_key_exception(error.message, error.span, included_file(trees.files, error.span.file_id)));
            return false;
        }
    } else if (settings.dup_warn) {
        log_warnings(collect_duplicate_key_warnings(trees.documents, settings.mode));
    }
    if (settings.yaml11_warn) log_warnings(collect_yaml11_warnings_all(trees.documents, settings.mode));
    return true;
}

// Composes the loaded text. Nullopt with OstrelParseError raised.
std::optional<LoadedTrees> compose_trees(std::string_view text) {
    auto roots = compose_documents(text);
    if (!roots) {
        raise_exception(parse_error_exception(roots.error().message, roots.error().span));
        return std::nullopt;
    }
    LoadedTrees trees;
    trees.documents = std::move(*roots);
    return trees;
}

// The loaded text composed and its directives expanded (errors raised by
// kind, warnings and missing names reported). Nullopt with the error set.
std::optional<LoadedTrees> load_directive_trees(std::string_view text, const LoadsArgs& args) {
    std::optional<DirectiveLoad> loaded = run_directive_load(args, text);
    if (!loaded) return std::nullopt;
    LoadedTrees trees;
    trees.files = std::move(loaded->files);
    trees.documents = std::move(loaded->documents);
    return trees;
}

// The content tree of `text` when the quick road may take it: composed
// (without the interpreter lock), free of anchors, aliases and collection
// keys, and checked by the check decode wherever that could fail where
// composing did not. Nullopt when the road is the node trees' (a composing
// failure included, which that road reports); an empty tree pointer with the
// error raised when the check decode failed.
//
// The check decode and the composer share the scanner and the grammar walk,
// so on a text they both read, the check decode can fail only by what it
// does beyond the structure: complex keys (collection keys, which send the
// text to the node trees anyway) and its alias budget, which merge keys draw
// on. A text without those skips it.
std::optional<std::unique_ptr<ContentTree>> quick_tree(std::string_view text, const LoadSettings& settings) {
    auto composed = without_interpreter_lock([&] { return compose_content(text); });
    if (!composed || composed->collection_keys || composed->anchors) return std::nullopt;
    if (composed->merge_keys) {
        if (auto failed = check_decode(text, settings.mode, settings.reject_complex, false)) {
            raise_load_error(*failed);
            return std::unique_ptr<ContentTree>();
        }
    }
    return std::make_unique<ContentTree>(std::move(*composed));
}

// The node-tree checks have nothing to do.
bool no_tree_checks(const LoadSettings& settings) noexcept {
    return !settings.dup_error && !settings.dup_warn && !settings.yaml11_warn;
}

// The file names of a load without directives: `root_path` alone, if given.
std::optional<std::vector<PyRef>> root_file_names(const LoadsArgs& args) {
    FileTable files;
    if (args.root_path) files.paths.push_back(*args.root_path);
    return file_names(files);
}

}  // namespace

PyRef load_annotated(std::string_view text, const LoadSettings& settings, const LoadsArgs& args, PyObject* schema) {
    const bool annotated = (args.option & OPT_ANNOTATED) != 0;
    const bool directives = (args.option & (OPT_INCLUDES | OPT_SECRETS | OPT_ENV_VAR)) != 0;
    const bool precheck = annotated || settings.reject_complex;
    const bool annotate_numbers = (args.option & OPT_ANNOTATE_NUMBERS) != 0;
    const ConversionOptions conversion = conversion_options(args.option, args.tag_handler, args.tags);
    // Annotated loads that need neither node-tree checks, a schema nor
    // directives may read a content tree: the same objects, made faster.
    if (annotated && !directives && (!schema || schema == Py_None) && no_tree_checks(settings)) {
        if (auto tree = quick_tree(text, settings)) {
            if (!*tree) return PyRef();
            const std::vector<ContentNode>& documents = (*tree)->documents;
            if (documents.empty()) return none();
            std::optional<std::vector<PyRef>> names = root_file_names(args);
            if (!names) return PyRef();
            return content_to_annotated_python(documents.front(), *names, settings.mode, conversion, annotate_numbers);
        }
    }
    if (precheck) {
        if (auto failed = check_decode(text, settings.mode, settings.reject_complex, false))
            return raise_load_error(*failed);
    }

    std::optional<LoadedTrees> trees;
    if (directives) {
        trees = load_directive_trees(text, args);
        if (!trees) return PyRef();
    } else {
        trees = compose_trees(text);
        if (!trees) return PyRef();
        if (args.root_path) {
            trees->files.paths.push_back(*args.root_path);
            trees->files.sources.emplace_back();
        }
    }
    if (precheck) {
        for (std::uint32_t id = 1; id < trees->files.size(); ++id) {
            if (auto failed = check_decode(trees->files.sources[id], settings.mode, settings.reject_complex, true))
                return raise_load_error(*failed, included_file(trees->files, id));
        }
    }
    if (trees->documents.empty()) return none();
    if (!check_trees(*trees, settings)) return PyRef();
    if (!validate_documents_with_schema(settings.mode, trees->documents, schema))
        return PyRef();

    // Aliases are bound within their own document, so the first document's
    // table serves all of them.
    AnchorTable anchors(trees->documents.front());
    if (!annotated) return node_to_plain_python(trees->documents.front(), settings.mode, anchors, conversion);
    std::optional<std::vector<PyRef>> names = file_names(trees->files);
    if (!names) return PyRef();
    return node_to_annotated_python(trees->documents.front(), *names, settings.mode, anchors, conversion,
                                    annotate_numbers);
}

PyRef load_all_annotated(std::string_view text, const LoadSettings& settings, OptionWord option,
                         const ConversionOptions& conversion) {
    const bool annotate_numbers = (option & OPT_ANNOTATE_NUMBERS) != 0;
    if (no_tree_checks(settings)) {
        if (auto tree = quick_tree(text, settings)) {
            if (!*tree) return PyRef();
            return with_interpreter_stack([&]() -> PyRef {
                PyRef list = PyRef::steal(PyList_New(0));
                if (!list) return list;
                for (const ContentNode& document : (*tree)->documents) {
                    PyRef object =
                        content_to_annotated_python(document, {}, settings.mode, conversion, annotate_numbers);
                    if (!object || PyList_Append(list.get(), object.get()) < 0) return PyRef();
                }
                return list;
            });
        }
    }
    if (auto failed = check_decode(text, settings.mode, settings.reject_complex, false))
        return raise_load_error(*failed);
    std::optional<LoadedTrees> trees = compose_trees(text);
    if (!trees) return PyRef();
    if (!check_trees(*trees, settings)) return PyRef();

    // Within the interpreter's reserve: a failure frees the documents
    // converted before it, however deep, in there.
    return with_interpreter_stack([&]() -> PyRef {
        PyRef list = PyRef::steal(PyList_New(0));
        if (!list) return list;
        for (const YamlNode& document : trees->documents) {
            AnchorTable anchors(document);
            PyRef object = node_to_annotated_python(document, {}, settings.mode, anchors, conversion, annotate_numbers);
            if (!object || PyList_Append(list.get(), object.get()) < 0) return PyRef();
        }
        return list;
    });
}

}  // namespace ostrel::ffi
