// Every message the configuration directives produce, side by side. Texts are
// part of the library's behaviour (users match on them): change them only on
// purpose. "{}" marks where a value goes (filled with `fill_message`).
#pragma once

#include <string_view>

namespace ostrel::directive_messages {

// Reading included files and directories.
inline constexpr std::string_view kCannotReadFile = "cannot read included file '{}': {}";
inline constexpr std::string_view kCannotReadDirectory = "cannot read directory: {}";
inline constexpr std::string_view kCircularInclude = "circular include detected: '{}'";
inline constexpr std::string_view kIncludeDepth = "include chain exceeds the maximum depth of {}";
inline constexpr std::string_view kTooManyFiles =
    "include expansion exceeded the maximum of {} files (a fan-out of nested includes)";
inline constexpr std::string_view kOutsideRoot = "'{}' resolves outside the configured include directory";
inline constexpr std::string_view kNeedsArgument = "{} needs an argument";

// Secrets and environment variables.
inline constexpr std::string_view kSecretNotFound = "secret '{}' is not defined in any secrets.yaml";
inline constexpr std::string_view kEnvVarNotFound = "environment variable {} is not defined";
// The kind of syntax fault (syntax_fault_kind) and its 1-based line and column.
inline constexpr std::string_view kInvalidSecretsFile = "invalid secrets.yaml: {} at line {}, column {}";
inline constexpr std::string_view kSecretsNotDictionary = "secrets.yaml does not contain a dictionary";
inline constexpr std::string_view kSecretInSecretsFile = "secrets not supported in a secrets.yaml file";
inline constexpr std::string_view kSecretTooLarge = "secret '{}' in secrets.yaml: alias expansion too large";
inline constexpr std::string_view kSecretsValueTooLarge = "secrets.yaml: alias expansion too large";
inline constexpr std::string_view kLoggerWarning =
    "secrets.yaml: 'logger: debug' expected, but a different value was found";

// Kinds of syntax faults, for the messages that quote the text: the text is
// left out (see syntax_fault_kind.hpp).
inline constexpr std::string_view kFaultDisallowedCharacter = "disallowed control character";
inline constexpr std::string_view kFaultReservedIndicator = "a plain scalar cannot start with a reserved indicator";
inline constexpr std::string_view kFaultUnexpectedClosingBracket =
    "unexpected closing bracket with no open flow collection";
inline constexpr std::string_view kFaultMismatchedBracket = "mismatched flow collection brackets";
inline constexpr std::string_view kFaultInvalidHexDigit = "invalid hex digit in unicode escape";
inline constexpr std::string_view kFaultInvalidCodePoint = "invalid unicode code point";
inline constexpr std::string_view kFaultUnknownEscape = "unknown escape character";
inline constexpr std::string_view kFaultUndefinedTagHandle = "undefined tag handle";
inline constexpr std::string_view kFaultUnknownAlias = "unknown alias";
inline constexpr std::string_view kFaultDuplicateTagDirective = "duplicate %TAG directive";
inline constexpr std::string_view kFaultUnknown = "not valid YAML";

// Write-back.
inline constexpr std::string_view kConflictingEdits =
    "'{}' is included more than once with conflicting edits; write-back cannot store two different versions of one "
    "file";
inline constexpr std::string_view kListedContentEdited =
    "cannot write back an edit inside content listed by {} '{}': files listed by a directory are not written back";

// Reader texts that stand where the system's error description would: the
// reasons a read fails that are not an errno.
inline constexpr std::string_view kReaderNotFound = "not found";
inline constexpr std::string_view kReaderNulInPath = "file name contained an unexpected NUL byte";
inline constexpr std::string_view kReaderNotUtf8 = "stream did not contain valid UTF-8";
inline constexpr std::string_view kReaderNotRegular = "not a regular file";

}  // namespace ostrel::directive_messages
