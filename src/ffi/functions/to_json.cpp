// to_json: a Python object as JSON text.
//
// The same encoder as dumps (without serializers) builds the value tree with
// the interpreter lock held; the JSON writer runs, and the tree is freed,
// with it released, so other threads run while the text is written. The
// writer's one failure, a collection used as an object key, is raised as the
// package's encode error.
#include "common/byte_buffer.hpp"
#include "encode/json_writer.hpp"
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

// The first block of the tree's arena.
constexpr std::size_t kFirstArenaBlock = 64 * 1024;
// Outputs whose tree takes at most this many bytes are written into a
// buffer on the stack (their text nearly always takes fewer).
constexpr std::size_t kLocalOutputBytes = 4096;

}  // namespace

PyRef run_to_json(ToJsonArgs& args) {
    // A round-trip document is written as its plain values (its to_dict);
    // one without documents as null.
    PyRef converted;
    if (is_document(args.obj)) {
        DocumentObject* document = as_document(args.obj);
        auto borrow = SharedBorrow::take(document->borrow);
        if (!borrow) return PyRef();
        if (document->payload->documents.empty()) return PyRef::steal(PyBytes_FromStringAndSize("null", 4));
        if (!check_document_expansion(*document->payload)) return PyRef();
        converted = document_to_python(*document->payload);
        if (!converted) return converted;
        args.obj = converted.get();
    }
    // A view is written as its plain values.
    PyRef view_value;
    if (is_document_view(args.obj)) {
        if (!check_view_expansion(args.obj)) return PyRef();
        view_value = PyRef::steal(PyObject_CallMethod(args.obj, "to_dict", nullptr));
        if (!view_value) return view_value;
        args.obj = view_value.get();
    }
    const EncodeContext context = EncodeContext::from_options(args.option, args.default_, nullptr);
    JsonOptions options;
    options.indent = (args.option & OPT_INDENT_4) ? 4 : (args.option & OPT_INDENT_2) ? 2 : 0;
    options.sort_keys = (args.option & OPT_SORT_KEYS) != 0;

    // Outlives the tree, whose lists and strings it holds. Its first block
    // is large enough that the lists of a few hundred entries share blocks
    // (a list larger than a quarter of the block would get one of its own).
    Arena arena(kFirstArenaBlock);
    BorrowedTexts borrowed;  // the long strings, held instead of copied
    std::optional<YamlValue> value = python_to_value(args.obj, context, arena, &borrowed);
    if (!value) return PyRef();

    const std::size_t tree_bytes = arena.used() + borrowed.bytes();
    PresizedOutput presized = presize_output(tree_bytes);
    // Small texts start on the stack: no trip to the thread's spare buffer.
    char local[kLocalOutputBytes];
    ByteBuffer out;
    const std::size_t text_bytes = arena.copied() + borrowed.bytes();
    if (presized.bytes) {
        out = ByteBuffer::over(PyBytes_AS_STRING(presized.bytes.get()), presized.capacity);
    } else if (tree_bytes <= sizeof(local)) {
        out = ByteBuffer::over(local, sizeof(local));
    } else {
        out = take_spare_byte_buffer();
        // The text is at least as long as the strings in it: growing the
        // buffer from empty would copy it over and over.
        out.reserve(text_bytes + text_bytes / 4 + 64);
    }
    std::expected<void, EmitError> written;
    {
        InterpreterLockRelease released;
        written = write_json(out, *value, options);
        drop_value_tree(std::move(*value));
        arena.release();
    }
    borrowed.release();
    if (!written) return raise_encode_error(written.error().message);
    return finish_output(std::move(out), std::move(presized));
}

}  // namespace ostrel::ffi
