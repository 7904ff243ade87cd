// How each module function is entered from Python: bind the arguments (first
// parameter positional-only, every other keyword-only, None = absent),
// convert those that need converting in signature order, then call the road.
// A failed conversion is re-raised with the note "while processing '<name>'".
#include "ffi/functions/definitions.hpp"

#include <array>

#include "ffi/arguments.hpp"
#include "ffi/classes/document.hpp"
#include "ffi/functions/roads.hpp"
#include "ffi/messages.hpp"
#include "ffi/runtime/entry.hpp"
#include "ffi/values/type_support.hpp"

namespace ostrel::ffi {

namespace {

// The fast-call convention with keywords, and no self: `__self__` reads None.
constexpr int kFunctionFlags = METH_FASTCALL | METH_KEYWORDS | METH_STATIC;

// Shared by all eight functions, which therefore differ only in name and parameter list.
template <std::size_t N>
constexpr Signature function_signature(std::string_view name, const std::array<const char*, N>& names) {
    return Signature{.function = name, .names = names, .positional_only = 1, .positional = 1, .required = 1};
}

bool convert_option(PyObject* value, OptionWord& out) {
    // None and an unbound slot both count as absent: out keeps its default and the call succeeds.
    if (!(value = none_as_absent(value))) return true;
    auto converted = with_argument_note("option", [&] { return to_u64(value); });
    // out is written only on success, so a failed conversion leaves the default in place along
    // with the error.
    if (converted) out = *converted;
    return converted.has_value();
}

bool convert_path(const char* name, PyObject* value, std::optional<std::string>& out) {
    if (!(value = none_as_absent(value))) return true;
    // Absent leaves out empty and returns true, while a failed to_path also leaves it empty but
    // returns false, so callers must go by the return value.
    out = with_argument_note(name, [&] { return to_path(value); });
    return out.has_value();
}

// 64 bits on every platform, as `option`: a width that is accepted on
// x86-64 must not be refused on 32-bit x86.
bool convert_width(PyObject* value, std::uint64_t& out) {
    if (!(value = none_as_absent(value))) return true;
    auto converted = with_argument_note("width", [&] { return to_u64(value); });
    if (converted) out = *converted;
    return converted.has_value();
}

bool convert_serializers(PyObject* value, PyObject*& out) {
    // out stays null when absent, and a null from to_dict signals failure.
    if (!(value = none_as_absent(value))) return true;
    out = with_argument_note("serializers", [&] { return to_dict(value); });
    return out != nullptr;
}

// `doc` must be an OstrelDocument (or subclass), borrowed for reading.
bool convert_document(PyObject* value, DocumentObject*& doc, std::optional<SharedBorrow>& borrow) {
    // doc is not passed through none_as_absent: None reaches is_document and is refused with a
    // TypeError naming its type, under the 'doc' note.
    auto converted = with_argument_note("doc", [&]() -> DocumentObject* {
        if (!is_document(value)) {
            PyErr_Format(PyExc_TypeError, messages::kExpectedDocument, Py_TYPE(value)->tp_name);
            return nullptr;
        }
        auto* document = reinterpret_cast<DocumentObject*>(value);
        // The borrow is kept in the caller's argument record, so it lasts while the road runs; an
        // empty borrow fails the conversion.
        borrow = SharedBorrow::take(document->borrow);
        return borrow ? document : nullptr;
    });
    doc = converted;
    return doc != nullptr;
}

// The order fixes the slot each argument lands in: loads_entry reads bound[1] as option, bound[7]
// as root_path and so on, so the list and the reads must change together.
constexpr std::array<const char*, 10> kLoadsNames = {
    "data",
    "option",
    "include_dir",
    "schema",
    "schema_resolver",
    "tag_handler",
    "tags",
    "root_path",
    "on_missing_secret",
    "on_missing_env_var",
};
constexpr Signature kLoadsSignature = function_signature("loads", kLoadsNames);

PyObject* loads_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // Each early return below gives an empty PyRef with the binding or conversion error still
    // pending.
    return guarded([&]() -> PyRef {
        std::array<PyObject*, kLoadsNames.size()> bound{};
        if (!bind_arguments(kLoadsSignature, args, nargs, kwnames, bound)) return PyRef();
        LoadsArgs call;
        // data is handed over unconverted, and None is not treated as absent here, so the road
        // sees it as the input.
        call.data = bound[0];
        // Conversions run in signature order, so with both a bad option and a bad include_dir only
        // the option error is reported.
        if (!convert_option(bound[1], call.option)) return PyRef();
        if (!convert_path("include_dir", bound[2], call.include_dir)) return PyRef();
        // These stay the borrowed argument objects; only the None-to-null mapping is applied.
        call.schema = none_as_absent(bound[3]);
        call.schema_resolver = none_as_absent(bound[4]);
        call.tag_handler = none_as_absent(bound[5]);
        call.tags = none_as_absent(bound[6]);
        if (!convert_path("root_path", bound[7], call.root_path)) return PyRef();
        call.on_missing_secret = none_as_absent(bound[8]);
        call.on_missing_env_var = none_as_absent(bound[9]);
        return run_loads(call);
    });
}

// loads_all takes none of the include, schema, root or missing-value options of loads.
constexpr std::array<const char*, 4> kLoadsAllNames = {"data", "option", "tag_handler", "tags"};
constexpr Signature kLoadsAllSignature = function_signature("loads_all", kLoadsAllNames);

PyObject* loads_all_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyRef {
        std::array<PyObject*, kLoadsAllNames.size()> bound{};
        if (!bind_arguments(kLoadsAllSignature, args, nargs, kwnames, bound)) return PyRef();
        LoadsAllArgs call;
        call.data = bound[0];
        if (!convert_option(bound[1], call.option)) return PyRef();
        call.tag_handler = none_as_absent(bound[2]);
        call.tags = none_as_absent(bound[3]);
        return run_loads_all(call);
    });
}

// dumps_entry reads bound[0] as obj, bound[1] as default, bound[2] as option, bound[3] as
// serializers and bound[4] as width.
constexpr std::array<const char*, 5> kDumpsNames = {"obj", "default", "option", "serializers", "width"};
constexpr Signature kDumpsSignature = function_signature("dumps", kDumpsNames);

PyObject* dumps_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyRef {
        std::array<PyObject*, kDumpsNames.size()> bound{};
        if (!bind_arguments(kDumpsSignature, args, nargs, kwnames, bound)) return PyRef();
        DumpsArgs call;
        // obj is taken as given, so None is a value to dump rather than an absent argument.
        call.obj = bound[0];
        // default_ has a trailing underscore because default is a C++ keyword.
        call.default_ = none_as_absent(bound[1]);
        if (!convert_option(bound[2], call.option)) return PyRef();
        if (!convert_serializers(bound[3], call.serializers)) return PyRef();
        if (!convert_width(bound[4], call.width)) return PyRef();
        return run_dumps(call);
    });
}

// to_json shares the first three parameters of dumps but takes no serializers or width.
constexpr std::array<const char*, 3> kToJsonNames = {"obj", "default", "option"};
constexpr Signature kToJsonSignature = function_signature("to_json", kToJsonNames);

PyObject* to_json_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyRef {
        std::array<PyObject*, kToJsonNames.size()> bound{};
        if (!bind_arguments(kToJsonSignature, args, nargs, kwnames, bound)) return PyRef();
        ToJsonArgs call;
        call.obj = bound[0];
        // As in dumps, a default of None counts as absent.
        call.default_ = none_as_absent(bound[1]);
        if (!convert_option(bound[2], call.option)) return PyRef();
        return run_to_json(call);
    });
}

// One parameter list serves both schema_ref and yaml_version; each still gets its own Signature,
// which carries its name.
constexpr std::array<const char*, 1> kDataNames = {"data"};
constexpr Signature kSchemaRefSignature = function_signature("schema_ref", kDataNames);
constexpr Signature kYamlVersionSignature = function_signature("yaml_version", kDataNames);

PyObject* schema_ref_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyRef {
        std::array<PyObject*, 1> bound{};
        if (!bind_arguments(kSchemaRefSignature, args, nargs, kwnames, bound)) return PyRef();
        // The single argument goes straight to the road, None included.
        SchemaRefArgs call{.data = bound[0]};
        return run_schema_ref(call);
    });
}

PyObject* yaml_version_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyRef {
        std::array<PyObject*, 1> bound{};
        if (!bind_arguments(kYamlVersionSignature, args, nargs, kwnames, bound)) return PyRef();
        // Same shape as schema_ref_entry; only the road differs.
        YamlVersionArgs call{.data = bound[0]};
        return run_yaml_version(call);
    });
}

constexpr std::array<const char*, 2> kDumpIncludesNames = {"doc", "include_dir"};
constexpr Signature kDumpIncludesSignature = function_signature("dump_includes", kDumpIncludesNames);

PyObject* dump_includes_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyRef {
        std::array<PyObject*, kDumpIncludesNames.size()> bound{};
        if (!bind_arguments(kDumpIncludesSignature, args, nargs, kwnames, bound)) return PyRef();
        DumpIncludesArgs call;
        // The document is checked and borrowed before include_dir is converted, so a wrong doc is
        // reported before a bad path.
        if (!convert_document(bound[0], call.doc, call.doc_borrow)) return PyRef();
        if (!convert_path("include_dir", bound[1], call.include_dir)) return PyRef();
        return run_dump_includes(call);
    });
}

// dump_includes_map takes only the document, with no include_dir to convert.
constexpr std::array<const char*, 1> kDocNames = {"doc"};
constexpr Signature kDumpIncludesMapSignature = function_signature("dump_includes_map", kDocNames);

PyObject* dump_includes_map_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyRef {
        std::array<PyObject*, 1> bound{};
        if (!bind_arguments(kDumpIncludesMapSignature, args, nargs, kwnames, bound)) return PyRef();
        DumpIncludesMapArgs call;
        if (!convert_document(bound[0], call.doc, call.doc_borrow)) return PyRef();
        return run_dump_includes_map(call);
    });
}

// The docstrings hold only the text signature: __text_signature__ is the
// signature and __doc__ is None.
PyMethodDef function_definitions[] = {
    {"loads", as_cfunction(loads_entry), kFunctionFlags,
     "loads(data, /, *, option=None, include_dir=None, schema=None, schema_resolver=None, tag_handler=None, "
     "tags=None, root_path=None, on_missing_secret=None, on_missing_env_var=None)\n--\n\n"},
    {"loads_all", as_cfunction(loads_all_entry), kFunctionFlags,
     "loads_all(data, /, *, option=None, tag_handler=None, tags=None)\n--\n\n"},
    {"dumps", as_cfunction(dumps_entry), kFunctionFlags,
     "dumps(obj, /, *, default=None, option=None, serializers=None, width=None)\n--\n\n"},
    {"to_json", as_cfunction(to_json_entry), kFunctionFlags, "to_json(obj, /, *, default=None, option=None)\n--\n\n"},
    {"schema_ref", as_cfunction(schema_ref_entry), kFunctionFlags, "schema_ref(data, /)\n--\n\n"},
    {"yaml_version", as_cfunction(yaml_version_entry), kFunctionFlags, "yaml_version(data, /)\n--\n\n"},
    {"dump_includes", as_cfunction(dump_includes_entry), kFunctionFlags,
     "dump_includes(doc, /, *, include_dir=None)\n--\n\n"},
    {"dump_includes_map", as_cfunction(dump_includes_map_entry), kFunctionFlags, "dump_includes_map(doc, /)\n--\n\n"},
};

}  // namespace

// A view of the static table, valid for the life of the process; it holds the eight entries and no
// terminating null entry.
std::span<PyMethodDef> module_function_definitions() { return function_definitions; }

}  // namespace ostrel::ffi
