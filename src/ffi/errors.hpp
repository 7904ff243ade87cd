// Turning the library's error values into Python exceptions, and warnings
// into log records.
//
// The fourteen exception classes are not defined here: they live in the
// package module `ostrel.exceptions` and are looked up by name on first use
// (then kept for the process). Each is called with one message string; the
// position and include attributes are assigned afterwards, and a failed
// assignment is ignored (a class may forbid attributes). A class that cannot
// be imported is an internal failure: the call ends with PanicException.
//
// Positions are 0-based inside the library and 1-based here, in messages
// ("... at line 5, column 8") and in the `line` / `column` attributes.
//
// The `*_exception` functions build the exception instance without raising
// it; `raise_exception` hands one to the interpreter. The `raise_*`
// shorthands do both and return an empty PyRef, so a body can end with
// `return raise_load_error(error);`. Only call them with the interpreter lock
// held and after the call's work is done.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/span.hpp"
#include "decode/load_error.hpp"
#include "ffi/runtime/py_ref.hpp"
#include "scanner/events.hpp"

namespace ostrel::ffi {

enum class ExceptionKind : std::uint8_t {
    ParseError,
    DuplicateKeyError,
    ComplexKeyError,
    DecodeError,
    EncodeError,
    UnserializableError,
    SchemaError,
    IncludeNotFoundError,
    CircularIncludeError,
    IncludeDepthError,
    IncludeConfinementError,
    SecretNotFoundError,
    EnvVarError,
    IncludeError,
};

// UTF-8 text (or path bytes) as a str, invalid sequences replaced by U+FFFD.
// Empty with the error set when the str cannot be made.
PyRef text_to_str(std::string_view text);

// The class, borrowed for the life of the process. Throws Panic ("failed to
// import exception ostrel.exceptions.<name>: <error>") when the module or the
// class cannot be had; the next use tries again.
PyObject* exception_class(ExceptionKind kind);

// Calls the class with `message` (UTF-8; invalid bytes become U+FFFD).
// Empty with the error set when the class call itself raised.
PyRef make_exception(ExceptionKind kind, std::string_view message);

// Sets `exception` as the current Python error; returns an empty PyRef.
// An empty `exception` (its construction failed) leaves that error in place.
PyRef raise_exception(PyRef exception) noexcept;

// Assigns `file` (str, or None when absent), then `line` = line + 1 and
// `column` = column + 1. Each failed assignment is cleared and skipped.
void set_position_attributes(PyObject* exception, std::optional<std::string_view> file, std::uint32_t line,
                             std::uint32_t column);

// "{message} at line {line + 1}, column {column + 1}"
std::string positioned_message(std::string_view message, const Span& span);

// The plain decoder's error: OstrelParseError, OstrelDuplicateKeyError or
// OstrelComplexKeyError by kind, with file (None for the call's own text),
// line and column.
PyRef load_error_exception(const LoadError& error, std::optional<std::string_view> file = std::nullopt);
// A positioned error of the scanner or the round-trip composer:
// OstrelParseError with file, line and column.
PyRef scan_error_exception(const ScanError& error, std::optional<std::string_view> file = std::nullopt);
PyRef parse_error_exception(std::string_view message, const Span& span,
                            std::optional<std::string_view> file = std::nullopt);
// The node-tree duplicate-key check: OstrelDuplicateKeyError, with `file`
// None for the loaded text (or the included file's path).
PyRef duplicate_key_exception(std::string_view message, const Span& span,
                              std::optional<std::string_view> file = std::nullopt);

// Unpositioned errors, no attributes.
PyRef encode_error_exception(std::string_view message);
PyRef decode_error_exception(std::string_view message);
PyRef unserializable_exception(std::string_view message);

// A schema violation: OstrelSchemaError with schema_path, line and column.
PyRef schema_error_exception(std::string_view message, std::string_view instance_path, const Span& span);

// The include errors of the configuration directives, as a view the
// directive code fills from its own record. Paths are file-system bytes;
// they are shown with invalid UTF-8 replaced by U+FFFD.
enum class IncludeErrorKind : std::uint8_t {
    IncludeNotFound = 0,
    CircularInclude = 1,
    IncludeDepth = 2,
    IncludeConfinement = 3,
    SecretNotFound = 4,
    EnvVarNotFound = 5,
    FileParse = 6,
    InvalidDirective = 7,
};

struct IncludeFrameView {
    std::string_view file;   // the included file's path
    std::uint32_t line = 0;  // 0-based line of the directive that included it
};

struct IncludeErrorView {
    IncludeErrorKind kind = IncludeErrorKind::InvalidDirective;
    std::optional<Span> position;
    std::string_view message;                         // without file name or chain
    std::string_view file;                            // the file the error is reported against
    std::span<const IncludeFrameView> include_stack;  // outermost first
};

// "{message} in {file}", then "\n  included from {file}, line {line + 1}"
// per frame.
std::string include_chain_message(const IncludeErrorView& error);
PyRef include_error_exception(const IncludeErrorView& error);

inline PyRef raise_load_error(const LoadError& error, std::optional<std::string_view> file = std::nullopt) {
    return raise_exception(load_error_exception(error, file));
}
inline PyRef raise_scan_error(const ScanError& error, std::optional<std::string_view> file = std::nullopt) {
    return raise_exception(scan_error_exception(error, file));
}
inline PyRef raise_include_error(const IncludeErrorView& error) {
    return raise_exception(include_error_exception(error));
}
inline PyRef raise_encode_error(std::string_view message) { return raise_exception(encode_error_exception(message)); }
inline PyRef raise_decode_error(std::string_view message) { return raise_exception(decode_error_exception(message)); }

// Sends one warning to the standard logging module: logging.getLogger("ostrel")
// .warning(message). Never fails: any error on the way is cleared, and an
// error that was already pending is kept as it was.
void log_warning(std::string_view message) noexcept;
// Sends the warnings of a call, one by one, in order.
void log_warnings(std::span<const std::string> messages) noexcept;

}  // namespace ostrel::ffi
