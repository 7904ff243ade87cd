/*
 * Works out which schema a load uses and checks loaded documents against it. settle_schema runs
 * first on the raw text. It passes an explicit schema through, or, for the "auto" keyword, finds
 * the text's in-file reference and hands it to the resolver callable. The settled object reaches
 * validate_documents_with_schema directly, or through validate_text_with_schema, which composes
 * the text again. There the schema is encoded into a value tree, the first document is validated,
 * and the first violation is raised with a 1-based line and column.
 */
#include "ffi/functions/schema_validation.hpp"

#include <cstdint>
#include <string>

#include "common/arena.hpp"
#include "common/fill_message.hpp"
#include "ffi/convert/from_python.hpp"
#include "ffi/errors.hpp"
#include "ffi/messages.hpp"
#include "ffi/runtime/ordinary_failure.hpp"
#include "nodes/composer.hpp"
#include "schema/schema_reference.hpp"
#include "schema/validate_document.hpp"

namespace ostrel::ffi {

namespace {

// Exactly the str "auto" (a subclass too). A str that has no UTF-8 form
// (a lone surrogate) is not the keyword: it is a schema like any other.
// False with the error set when the text could not be read (MemoryError).
bool is_auto_keyword(PyObject* schema) {
    if (!PyUnicode_Check(schema)) return false;
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(schema, &size);
    // A str that cannot be read as UTF-8 is never the keyword; once the ordinary failure is
    // cleared it counts as a plain schema, and any error left set is caught by the caller's
    // PyErr_Occurred check.
    if (!utf8) {
        clear_ordinary_failure();
        return false;
    }
    return std::string_view(utf8, static_cast<std::size_t>(size)) == "auto";
}

PyRef schema_violation_exception(const SchemaViolation& violation) {
    const std::string line = std::to_string(static_cast<std::uint64_t>(violation.span.line) + 1);
    const std::string column = std::to_string(static_cast<std::uint64_t>(violation.span.column) + 1);
    const std::string message =
        fill_message(messages::kSchemaViolation, {violation.message, violation.instance_path, line, column});
    return schema_error_exception(message, violation.instance_path, violation.span);
}

}  // namespace

std::optional<PyRef> settle_schema(PyObject* schema, PyObject* schema_resolver, std::string_view text) {
    if (!schema) {
        // Neither argument given means no schema, and that is not an error.
        if (!schema_resolver) return PyRef();
        PyErr_SetString(PyExc_ValueError, messages::kSchemaResolverWithoutAuto);
        return std::nullopt;
    }
    if (!is_auto_keyword(schema)) {
        if (PyErr_Occurred()) return std::nullopt;
        return PyRef::borrow(schema);
    }
    if (!schema_resolver) {
        PyErr_SetString(PyExc_ValueError, messages::kAutoSchemaWithoutResolver);
        return std::nullopt;
    }
    const std::optional<std::string> reference = find_schema_reference(text);
    // An "auto" text with no in-file reference settles on no schema instead of failing.
    if (!reference) return PyRef();
    PyRef argument =
        PyRef::steal(PyUnicode_DecodeUTF8(reference->data(), static_cast<Py_ssize_t>(reference->size()), "strict"));
    if (!argument) return std::nullopt;
    PyRef resolved = PyRef::steal(PyObject_CallOneArg(schema_resolver, argument.get()));
    if (!resolved) return std::nullopt;
    // A resolver that returns None also means the load skips validation.
    if (resolved.get() == Py_None) return PyRef();
    return resolved;
}

bool validate_documents_with_schema(ResolverMode mode, std::span<const YamlNode> documents, PyObject* schema) {
    if (!schema || schema == Py_None || documents.empty()) return true;
    // A fresh encoding: no `default`, no serializers, every flag off.
    Arena arena;
    std::optional<YamlValue> schema_value = python_to_value(schema, EncodeContext{}, arena);
    if (!schema_value) return false;
    const std::expected<void, SchemaViolation> result = validate_document(documents.front(), *schema_value, mode);
    // The tree is freed on both outcomes, before any exception is built.
    drop_value_tree(std::move(*schema_value));
    if (result) return true;
    raise_exception(schema_violation_exception(result.error()));
    return false;
}

bool validate_text_with_schema(std::string_view text, PyObject* schema, ResolverMode mode) {
    if (!schema || schema == Py_None) return true;
    // The plain road has only value trees, so the text is composed again; a compose failure is
    // raised as a parse error at its span.
    auto roots = parse_roundtrip_documents(text);
    if (!roots) {
        raise_exception(parse_error_exception(roots.error().message, roots.error().span));
        return false;
    }
    return validate_documents_with_schema(mode, *roots, schema);
}

}  // namespace ostrel::ffi
