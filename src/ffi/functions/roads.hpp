// The roads of the eight module functions.
//
// A module function binds and converts its arguments (definitions.cpp) and
// then calls its road once, with the interpreter lock held. The road
// returns the call's result (a new reference) or an empty PyRef with the
// Python error set; it may throw Panic for a broken invariant (the entry
// wrapper raises it as PanicException). Each road lives in its own file,
// named for the function, so roads are built without touching each other
// or the argument handling.
//
// In the argument structs, "absent" (not given, or None) is nullptr for
// objects taken as they come and std::nullopt for converted values. Objects
// are borrowed from the call and valid until the road returns.
//
// What a road has at hand:
//  - ffi/errors.hpp: the exceptions of ostrel.exceptions built from error
//    values (raise_load_error, raise_scan_error, raise_include_error, ...)
//    and log_warnings for the warnings a call collected (send them after the
//    work, with no exception pending);
//  - ffi/runtime/interpreter_lock.hpp: without_interpreter_lock to run plain C++ work without the
//    interpreter lock (copy the input first; touch no Python object inside);
//  - ffi/options.hpp: the OPT_ flags of the option word;
//  - ffi/classes/: make_tag, make_annotated_dict / make_annotated_list, and
//    the document types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ffi/classes/document.hpp"
#include "ffi/options.hpp"
#include "ffi/runtime/borrow.hpp"
#include "ffi/runtime/py_ref.hpp"

namespace ostrel::ffi {

// loads(data, /, *, option=None, include_dir=None, schema=None,
//       schema_resolver=None, tag_handler=None, tags=None, root_path=None,
//       on_missing_secret=None, on_missing_env_var=None)
struct LoadsArgs {
    PyObject* data = nullptr;  // never nullptr
    OptionWord option = 0;
    std::optional<std::string> include_dir;  // file-system bytes, via os.fspath
    PyObject* schema = nullptr;
    PyObject* schema_resolver = nullptr;
    PyObject* tag_handler = nullptr;
    PyObject* tags = nullptr;              // not yet checked to be a dict
    std::optional<std::string> root_path;  // file-system bytes, via os.fspath
    PyObject* on_missing_secret = nullptr;
    PyObject* on_missing_env_var = nullptr;
};

// loads_all(data, /, *, option=None, tag_handler=None, tags=None)
struct LoadsAllArgs {
    PyObject* data = nullptr;
    OptionWord option = 0;
    PyObject* tag_handler = nullptr;
    PyObject* tags = nullptr;  // not yet checked to be a dict
};

// dumps(obj, /, *, default=None, option=None, serializers=None, width=None)
struct DumpsArgs {
    PyObject* obj = nullptr;  // never nullptr; may be None
    PyObject* default_ = nullptr;
    OptionWord option = 0;
    PyObject* serializers = nullptr;  // a dict (or subclass) when given
    std::uint64_t width = 0;          // 0 when absent: no folding
};

// to_json(obj, /, *, default=None, option=None)
struct ToJsonArgs {
    PyObject* obj = nullptr;
    PyObject* default_ = nullptr;
    OptionWord option = 0;
};

// schema_ref(data, /)
struct SchemaRefArgs {
    PyObject* data = nullptr;
};

// yaml_version(data, /)
struct YamlVersionArgs {
    PyObject* data = nullptr;
};

// dump_includes(doc, /, *, include_dir=None)
struct DumpIncludesArgs {
    DocumentObject* doc = nullptr;           // an OstrelDocument (or subclass)
    std::optional<SharedBorrow> doc_borrow;  // held for reading for the whole call
    std::optional<std::string> include_dir;  // converted, then not consulted
};

// dump_includes_map(doc, /)
struct DumpIncludesMapArgs {
    DocumentObject* doc = nullptr;
    std::optional<SharedBorrow> doc_borrow;
};

PyRef run_loads(LoadsArgs& args);                        // loads.cpp
PyRef run_loads_all(LoadsAllArgs& args);                 // loads_all.cpp
PyRef run_dumps(DumpsArgs& args);                        // dumps.cpp
PyRef run_to_json(ToJsonArgs& args);                     // to_json.cpp
PyRef run_schema_ref(SchemaRefArgs& args);               // schema_ref.cpp
PyRef run_yaml_version(YamlVersionArgs& args);           // yaml_version.cpp
PyRef run_dump_includes(DumpIncludesArgs& args);         // dump_includes.cpp
PyRef run_dump_includes_map(DumpIncludesMapArgs& args);  // dump_includes.cpp

struct LoadSettings;
// The round-trip road of loads (OPT_ROUND_TRIP), after the common
// preparation: an OstrelDocument of `text` (its directives expanded when a
// directive flag is set), its first document checked against `schema` (as
// settled; nullptr: none).
PyRef load_roundtrip(const LoadsArgs& args, std::string_view text, const LoadSettings& settings,
                     PyObject* schema);  // loads_roundtrip.cpp

// loads with OPT_ANNOTATED or a directive flag, without OPT_ROUND_TRIP: the
// first document as (annotated or plain) Python objects.
PyRef load_annotated(std::string_view text, const LoadSettings& settings, const LoadsArgs& args,
                     PyObject* schema);  // loads_annotated.cpp

struct ConversionOptions;
// loads_all with OPT_ANNOTATED: every document as annotated objects.
PyRef load_all_annotated(std::string_view text, const LoadSettings& settings, OptionWord option,
                         const ConversionOptions& conversion);  // loads_annotated.cpp

}  // namespace ostrel::ffi
