// dumps: a Python object as YAML text.
//
// The object becomes a plain value tree with the interpreter lock held (the
// encoder may call Python code); the tree owns all its bytes, so the writer
// then runs, and the tree is freed, with the lock released.
#include <limits>

#include "common/byte_buffer.hpp"
#include "encode/emit_options.hpp"
#include "encode/yaml_writer.hpp"
#include "ffi/classes/document.hpp"
#include "ffi/convert/from_python.hpp"
#include "ffi/errors.hpp"
#include "ffi/functions/expansion_check.hpp"
#include "ffi/functions/output_bytes.hpp"
#include "ffi/functions/roads.hpp"
#include "ffi/messages.hpp"
#include "ffi/runtime/interpreter_lock.hpp"

namespace ostrel::ffi {

namespace {

EmitOptions emit_options(OptionWord option, std::uint64_t width) {
    EmitOptions options;
    options.indent = (option & OPT_INDENT_4) ? 4 : 2;
    // A width beyond 32 bits can never be reached by a line: the same as no
    // limit that matters, so it is capped rather than refused.
    options.width = width > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                      : static_cast<std::uint32_t>(width);
    options.null_style = (option & OPT_NULL_AS_KEYWORD) ? NullStyle::Keyword
                         : (option & OPT_NULL_AS_TILDE) ? NullStyle::Tilde
                                                        : NullStyle::Empty;
    options.resolver_mode = (option & OPT_PYYAML_COMPAT) ? ResolverMode::PyYamlCompat
                            : (option & OPT_YAML_1_1)    ? ResolverMode::Yaml11
                                                         : ResolverMode::Yaml12Core;
    options.sort_keys = (option & OPT_SORT_KEYS) != 0;
    options.flow_style = (option & OPT_FLOW_STYLE) != 0;
    options.explicit_start = (option & OPT_EXPLICIT_START) != 0;
    options.explicit_end = (option & OPT_EXPLICIT_END) != 0;
    options.prefer_double_quotes = (option & OPT_SINGLE_QUOTES) == 0;
    options.indentless_sequences = (option & OPT_INDENTLESS_SEQUENCES) != 0;
    return options;
}

}  // namespace

PyRef run_dumps(DumpsArgs& args) {
    // A round-trip document is its own bytes, whatever the options say.
    if (is_document(args.obj)) {
        DocumentObject* document = as_document(args.obj);
        auto borrow = SharedBorrow::take(document->borrow);
        if (!borrow) return PyRef();
        return document_yaml_bytes(*document->payload);
    }
    // A view is written as its plain values.
    PyRef view_value;
    if (is_document_view(args.obj)) {
        if (!check_view_expansion(args.obj)) return PyRef();
        view_value = PyRef::steal(PyObject_CallMethod(args.obj, "to_dict", nullptr));
        if (!view_value) return view_value;
        args.obj = view_value.get();
    }
    if ((args.option & OPT_NULL_AS_KEYWORD) && (args.option & OPT_NULL_AS_TILDE)) {
        PyErr_SetString(PyExc_ValueError, messages::kNullStylesExclusive);
        return PyRef();
    }
    const EmitOptions options = emit_options(args.option, args.width);
    const EncodeContext context = EncodeContext::from_options(args.option, args.default_, args.serializers);

    Arena arena;             // outlives the tree, whose lists and strings it holds
    BorrowedTexts borrowed;  // the long strings, held instead of copied
    std::optional<YamlValue> value = python_to_value(args.obj, context, arena, &borrowed);
    if (!value) return PyRef();

    PresizedOutput presized = presize_output(arena.used() + borrowed.bytes());
    ByteBuffer out = presized.bytes ? ByteBuffer::over(PyBytes_AS_STRING(presized.bytes.get()), presized.capacity)
                                    : take_spare_byte_buffer();
    std::expected<ByteBuffer, EmitError> text;
    {
        InterpreterLockRelease released;
        text = write_yaml_document(*value, options, std::move(out));
        drop_value_tree(std::move(*value));
        arena.release();
    }
    borrowed.release();
    // The encoder refuses every tree the writer would; this is a backstop.
    if (!text) return raise_encode_error(text.error().message);
    return finish_output(std::move(*text), std::move(presized));
}

}  // namespace ostrel::ffi
