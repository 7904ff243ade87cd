/*
 * Builds the package's Python exceptions from the library's error records and sends warnings to
 * the logging module. Each ExceptionKind indexes both the class-name table and a cell that caches
 * the class looked up in ostrel.exceptions, so the enum and the table must keep the same order. An
 * instance is made by calling the class with one message str. Then file, line, column, schema_path
 * or include_stack are set through interned names, and each failed step is cleared so the instance
 * is still returned. Zero-based positions become one-based in both message text and attributes.
 */
#include "ffi/errors.hpp"

#include <array>
#include <charconv>

#include "ffi/messages.hpp"
#include "ffi/runtime/entry.hpp"
#include "ffi/runtime/lazy_cell.hpp"

namespace ostrel::ffi {

namespace {

// Indexed by static_cast<size_t>(ExceptionKind), so entry i must name the class of the enumerator
// with value i; both have fourteen entries, e.g. SchemaError is 6 and maps to OstrelSchemaError.
constexpr std::array<std::string_view, 14> kClassNames = {
    "OstrelParseError",
    "OstrelDuplicateKeyError",
    "OstrelComplexKeyError",
    "OstrelDecodeError",
    "OstrelEncodeError",
    "OstrelUnserializableError",
    "OstrelSchemaError",
    "OstrelIncludeNotFoundError",
    "OstrelCircularIncludeError",
    "OstrelIncludeDepthError",
    "OstrelIncludeConfinementError",
    "OstrelSecretNotFoundError",
    "OstrelEnvVarError",
    "OstrelIncludeError",
};

constexpr const char kExceptionsModule[] = "ostrel.exceptions";

// One cache cell per class name; a failed lookup leaves its cell empty, so the import is tried
// again on the next use.
constinit std::array<LazyObject, kClassNames.size()> exception_cells{};

// Attribute and logging names; get() can yield null, which set_attribute and log_warning treat
// like any other failure.
constinit InternedName kFileName{"file"};
constinit InternedName kLineName{"line"};
constinit InternedName kColumnName{"column"};
constinit InternedName kIncludeStackName{"include_stack"};
constinit InternedName kSchemaPathName{"schema_path"};
constinit InternedName kGetLoggerName{"getLogger"};
constinit InternedName kWarningName{"warning"};
constinit InternedName kLoggerName{"ostrel"};

// Twenty digits cover the largest 64-bit value, so the 24-byte buffer always suffices and the
// error code is not checked; 5 appends "5".
void append_number(std::string& out, std::uint64_t value) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

// "TypeName: message" of the pending Python error, which is cleared.
std::string take_error_text() {
    // Takes the pending exception and clears the indicator, so the calls below run with no error
    // set.
    PyRef error = PyRef::steal(PyErr_GetRaisedException());
    if (!error) return "unknown error";
    std::string out;
    PyRef type_name = PyRef::steal(PyType_GetName(Py_TYPE(error.get())));
    const char* name = type_name ? PyUnicode_AsUTF8(type_name.get()) : nullptr;
    out += name ? name : "Exception";
    // Drops any error from reading the type name before str() is called; a failed str() just
    // leaves the text out, giving e.g. "ImportError".
    PyErr_Clear();
    PyRef text = PyRef::steal(PyObject_Str(error.get()));
    Py_ssize_t size = 0;
    const char* utf8 = text ? PyUnicode_AsUTF8AndSize(text.get(), &size) : nullptr;
    if (utf8) {
        out += ": ";
        out.append(utf8, static_cast<std::size_t>(size));
    }
    PyErr_Clear();
    return out;
}

// Assigns one attribute; a failure is cleared and ignored.
void set_attribute(PyObject* exception, InternedName& name, PyRef value) {
    // An empty value means its builder failed and left an error set; that error is cleared here
    // too, so the attribute is simply skipped.
    PyObject* key = name.get();
    if (!key || !value || PyObject_SetAttr(exception, key, value.get()) < 0) PyErr_Clear();
}

PyRef position_number(std::uint32_t zero_based) {
    // Adds one in 64 bits so the largest 32-bit position does not wrap: 4294967295 becomes
    // 4294967296, and 0 becomes 1.
    return PyRef::steal(PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(zero_based) + 1));
}

PyRef optional_text(std::optional<std::string_view> text) {
    // None for an absent file, which is how the call's own text is reported.
    if (!text) return none();
    return text_to_str(*text);
}

// include_error_exception takes its own FileParse branch before calling this, so that case is not
// reached from there; a value outside the enumerators falls through to IncludeError.
ExceptionKind include_exception_kind(IncludeErrorKind kind) {
    switch (kind) {
        case IncludeErrorKind::IncludeNotFound: return ExceptionKind::IncludeNotFoundError;
        case IncludeErrorKind::CircularInclude: return ExceptionKind::CircularIncludeError;
        case IncludeErrorKind::IncludeDepth: return ExceptionKind::IncludeDepthError;
        case IncludeErrorKind::IncludeConfinement: return ExceptionKind::IncludeConfinementError;
        case IncludeErrorKind::SecretNotFound: return ExceptionKind::SecretNotFoundError;
        case IncludeErrorKind::EnvVarNotFound: return ExceptionKind::EnvVarError;
        case IncludeErrorKind::FileParse: return ExceptionKind::ParseError;
        case IncludeErrorKind::InvalidDirective: return ExceptionKind::IncludeError;
    }
    return ExceptionKind::IncludeError;
}

// [(file, line + 1), ...]; empty PyRef (error cleared) when it cannot be built.
PyRef include_stack_list(std::span<const IncludeFrameView> frames) {
    // PyList_New leaves the slots null; each SET_ITEM below fills one and takes over the tuple's
    // reference, and a list dropped half-filled releases only the filled slots.
    PyRef list = PyRef::steal(PyList_New(static_cast<Py_ssize_t>(frames.size())));
    if (!list) {
        PyErr_Clear();
        return list;
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        PyRef file = text_to_str(frames[i].file);
        PyRef line = position_number(frames[i].line);
        // A frame {"a.yaml", 2} becomes ("a.yaml", 3); a failed str or int skips the tuple and
        // fails the whole list.
        PyRef pair = (file && line) ? PyRef::steal(PyTuple_Pack(2, file.get(), line.get())) : PyRef();
        if (!pair) {
            PyErr_Clear();
            return PyRef();
        }
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), pair.release());
    }
    return list;
}

}  // namespace

PyRef text_to_str(std::string_view text) {
    // Decodes exactly size bytes, so the view needs no terminating NUL.
    return PyRef::steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
}

PyObject* exception_class(ExceptionKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    // Runs only while the cell is empty; an empty result, with the import or attribute error set,
    // leaves it empty.
    PyObject* cls = exception_cells[index].get_or_try_init([&] {
        PyRef module = PyRef::steal(PyImport_ImportModule(kExceptionsModule));
        if (!module) return module;
        const std::string_view name = kClassNames[index];
        // Copied into a std::string because the C API takes a terminated C string.
        return PyRef::steal(PyObject_GetAttrString(module.get(), std::string(name).c_str()));
    });
    if (!cls) {
        std::string message = "failed to import exception ";
        message += kExceptionsModule;
        message += '.';
        message += kClassNames[index];
        message += ": ";
        // take_error_text consumes the pending error, so the panic message carries its type and
        // text.
        message += take_error_text();
        panic(message);
    }
    return cls;
}

PyRef make_exception(ExceptionKind kind, std::string_view message) {
    // exception_class panics rather than returning null, so cls needs no check.
    PyObject* cls = exception_class(kind);
    PyRef text = text_to_str(message);
    if (!text) return text;
    return PyRef::steal(PyObject_CallOneArg(cls, text.get()));
}

PyRef raise_exception(PyRef exception) noexcept {
    // release hands the reference to the interpreter, which now owns the pending exception.
    if (exception) PyErr_SetRaisedException(exception.release());
    return PyRef();
}

void set_position_attributes(PyObject* exception, std::optional<std::string_view> file, std::uint32_t line,
                             std::uint32_t column) {
    set_attribute(exception, kFileName, optional_text(file));
    set_attribute(exception, kLineName, position_number(line));
    set_attribute(exception, kColumnName, position_number(column));
}

std::string positioned_message(std::string_view message, const Span& span) {
    std::string out;
    out.reserve(message.size() + 32);
    out += message;
    out += " at line ";
    append_number(out, static_cast<std::uint64_t>(span.line) + 1);
    out += ", column ";
    append_number(out, static_cast<std::uint64_t>(span.column) + 1);
    return out;
}

PyRef parse_error_exception(std::string_view message, const Span& span, std::optional<std::string_view> file) {
    PyRef exception = make_exception(ExceptionKind::ParseError, positioned_message(message, span));
    if (exception) set_position_attributes(exception.get(), file, span.line, span.column);
    return exception;
}

PyRef load_error_exception(const LoadError& error, std::optional<std::string_view> file) {
    // Starts as ParseError so that a kind outside the three cases still gets a class.
    ExceptionKind kind = ExceptionKind::ParseError;
    switch (error.kind) {
        case LoadErrorKind::Syntax: kind = ExceptionKind::ParseError; break;
        case LoadErrorKind::DuplicateKey: kind = ExceptionKind::DuplicateKeyError; break;
        case LoadErrorKind::ComplexKey: kind = ExceptionKind::ComplexKeyError; break;
    }
    PyRef exception = make_exception(kind, positioned_message(error.message, error.span));
    if (exception) set_position_attributes(exception.get(), file, error.span.line, error.span.column);
    return exception;
}

PyRef scan_error_exception(const ScanError& error, std::optional<std::string_view> file) {
    return parse_error_exception(error.message, error.span, file);
}

PyRef duplicate_key_exception(std::string_view message, const Span& span, std::optional<std::string_view> file) {
    PyRef exception = make_exception(ExceptionKind::DuplicateKeyError, positioned_message(message, span));
    if (exception) set_position_attributes(exception.get(), file, span.line, span.column);
    return exception;
}

PyRef encode_error_exception(std::string_view message) { return make_exception(ExceptionKind::EncodeError, message); }

PyRef decode_error_exception(std::string_view message) { return make_exception(ExceptionKind::DecodeError, message); }

PyRef unserializable_exception(std::string_view message) {
    return make_exception(ExceptionKind::UnserializableError, message);
}

PyRef schema_error_exception(std::string_view message, std::string_view instance_path, const Span& span) {
    // The message gets no position suffix and no `file` attribute is set: the location is
    // schema_path plus line and column.
    PyRef exception = make_exception(ExceptionKind::SchemaError, message);
    if (exception) {
        set_attribute(exception.get(), kSchemaPathName, text_to_str(instance_path));
        set_attribute(exception.get(), kLineName, position_number(span.line));
        set_attribute(exception.get(), kColumnName, position_number(span.column));
    }
    return exception;
}

std::string include_chain_message(const IncludeErrorView& error) {
    std::string out;
    out += error.message;
    out += " in ";
    out += error.file;
    for (const IncludeFrameView& frame : error.include_stack) {
        out += "\n  included from ";
        out += frame.file;
        out += ", line ";
        append_number(out, static_cast<std::uint64_t>(frame.line) + 1);
    }
    // The paths are bytes; the message str is decoded with replacement.
    return out;
}

PyRef include_error_exception(const IncludeErrorView& error) {
    // Made once up front; a failure is cleared, and the empty ref makes set_attribute skip `file`.
    PyRef file = text_to_str(error.file);
    if (!file) PyErr_Clear();

    if (error.kind == IncludeErrorKind::FileParse) {
        // A parse error inside an included file reads like an ordinary parse error, positioned at
        // a default Span when none was given, and it always gets include_stack.
        const Span at = error.position.value_or(Span{});
        PyRef exception = make_exception(ExceptionKind::ParseError, positioned_message(error.message, at));
        if (!exception) return exception;
        set_attribute(exception.get(), kFileName, std::move(file));
        set_attribute(exception.get(), kLineName, position_number(at.line));
        set_attribute(exception.get(), kColumnName, position_number(at.column));
        set_attribute(exception.get(), kIncludeStackName, include_stack_list(error.include_stack));
        return exception;
    }

    // Missing secrets and environment variables get no include_stack attribute, though the message
    // still lists the chain.
    const bool with_stack =
        error.kind != IncludeErrorKind::SecretNotFound && error.kind != IncludeErrorKind::EnvVarNotFound;
    PyRef stack = with_stack ? include_stack_list(error.include_stack) : PyRef();
    PyRef exception = make_exception(include_exception_kind(error.kind), include_chain_message(error));
    if (!exception) return exception;
    set_attribute(exception.get(), kFileName, std::move(file));
    // line and column are set only when a position was given.
    if (error.position) {
        set_attribute(exception.get(), kLineName, position_number(error.position->line));
        set_attribute(exception.get(), kColumnName, position_number(error.position->column));
    }
    if (with_stack) set_attribute(exception.get(), kIncludeStackName, std::move(stack));
    return exception;
}

void log_warning(std::string_view message) noexcept {
    // Takes the pending error out because the logging calls must run with none set, and puts it
    // back at the end.
    PyObject* pending = PyErr_GetRaisedException();
    {
        PyRef logging = PyRef::steal(PyImport_ImportModule("logging"));
        PyObject* get_logger_name = kGetLoggerName.get();
        PyObject* logger_name = kLoggerName.get();
        PyObject* warning_name = kWarningName.get();
        PyRef logger = (logging && get_logger_name && logger_name)
                           ? PyRef::steal(PyObject_CallMethodOneArg(logging.get(), get_logger_name, logger_name))
                           : PyRef();
        PyRef text = logger ? text_to_str(message) : PyRef();
        if (text && warning_name) {
            // The call's return value is dropped; any failure above is cleared on the next line.
            PyRef result = PyRef::steal(PyObject_CallMethodOneArg(logger.get(), warning_name, text.get()));
        }
        PyErr_Clear();
    }
    if (pending) PyErr_SetRaisedException(pending);
}

void log_warnings(std::span<const std::string> messages) noexcept {
    // Each message goes through log_warning, which keeps any pending error, so the records come
    // out in the order of the messages.
    for (const std::string& message : messages) log_warning(message);
}

}  // namespace ostrel::ffi
