// Every message the scanner and the input decoding can fail with, in one
// place so the texts can be reviewed side by side. Each is the whole
// `ScanError::message`, "{}" marking where the particulars go (fill_message);
// positions are chosen where the error is raised.
#pragma once

#include <string_view>

#include "common/fill_message.hpp"

namespace ostrel::scanner_messages {

// Input and skipping.
inline constexpr std::string_view kTabIndentation = "a tab cannot be used for indentation";
// Its text reports flow content indented at or below its enclosing block level.
inline constexpr std::string_view kFlowUnderindented = "flow content must be indented more than its block context";

// Tokens.
inline constexpr std::string_view kCommentNeedsWhitespace = "a comment must be preceded by whitespace";
inline constexpr std::string_view kPlainStartsWithComma = "a plain scalar cannot start with ','";
inline constexpr std::string_view kUnclosedFlow = "unclosed flow collection at end of input";
// Reported when a flow collection used as an implicit key crosses a line break.
inline constexpr std::string_view kMultilineFlowKey = "a multiline flow collection cannot be an implicit mapping key";
inline constexpr std::string_view kMarkerInFlow = "a document marker is not allowed inside a flow collection";
inline constexpr std::string_view kMissingComma = "missing ',' between flow collection entries";
// Covers a ',' with no entry before it.
inline constexpr std::string_view kEmptyFlowEntry = "empty flow entry (stray ',')";
inline constexpr std::string_view kBareDash = "a plain scalar cannot be a bare '-' here";
inline constexpr std::string_view kFlowSequenceKeyLines =
    "the implicit key of a flow sequence pair must be on one line";
inline constexpr std::string_view kSequenceOnKeyLine =
    "a block sequence cannot start on the same line as its mapping key";
inline constexpr std::string_view kSequenceAfterProperty =
    "a block sequence entry cannot follow an anchor or tag on the same line";
inline constexpr std::string_view kEntryPastSequence = "a sequence entry is indented past its sequence";
inline constexpr std::string_view kCollectionOnDocumentStart =
    "a block collection cannot start on the same line as ---";
inline constexpr std::string_view kPropertyNotIndented = "a node property must be indented past its mapping key";
inline constexpr std::string_view kMultilineKey = "an implicit mapping key cannot span multiple lines";
inline constexpr std::string_view kPropertyAgainstFlow =
    "an anchor or tag must be separated from a flow collection by whitespace";
inline constexpr std::string_view kExpectedAnchorName = "expected anchor name";
inline constexpr std::string_view kExpectedAliasName = "expected alias name";
inline constexpr std::string_view kUnterminatedVerbatimTag = "unterminated verbatim tag: expected '>'";
inline constexpr std::string_view kEmptyVerbatimTag = "a verbatim tag must not be empty";
inline constexpr std::string_view kContentAfterDocumentEnd = "unexpected content after document-end marker (...)";
inline constexpr std::string_view kMisplacedDirective =
    "a directive must start the stream or follow a document-end marker (...)";

// Scalars.
inline constexpr std::string_view kUnterminatedSingle = "unterminated single-quoted scalar";
inline constexpr std::string_view kUnterminatedDouble = "unterminated double-quoted scalar";
inline constexpr std::string_view kMarkerInQuoted = "a document marker cannot appear inside a quoted scalar";
inline constexpr std::string_view kQuotedUnderindented =
    "a multi-line quoted scalar must be indented past its block context";
inline constexpr std::string_view kUnterminatedEscape = "unterminated escape sequence";
inline constexpr std::string_view kIncompleteUnicodeEscape = "incomplete unicode escape";
inline constexpr std::string_view kContentAfterBlockIndicator = "unexpected content after block scalar indicator";
// The block scalar scanner raises this at the scalar's start when the detected indentation exceeds
// the block level but an earlier empty line held more spaces. At block level 0, a line of three
// spaces followed by "  x" detects 2 against 3 and fails.
inline constexpr std::string_view kLeadingEmptyLineTooIndented =
    "a leading empty line in a block scalar is indented more than the content";

// Input decoding: each is the whole message of the decode error.
inline constexpr std::string_view kUtf16OddLength = "invalid UTF-16: byte count is not a multiple of 2";
// Used for a low surrogate standing first, a high surrogate in the last unit, and a high surrogate
// not followed by a low one.
inline constexpr std::string_view kUtf16UnpairedSurrogate = "invalid UTF-16: unpaired surrogate";
inline constexpr std::string_view kUtf32OddLength = "invalid UTF-32: byte count is not a multiple of 4";
// Used for code units above 0x10FFFF or inside D800 to DFFF.
inline constexpr std::string_view kUtf32NotScalarValue = "invalid UTF-32: not a Unicode scalar value";

// With particulars.
inline constexpr std::string_view kInvalidUtf8 = "invalid UTF-8: invalid utf-8 sequence of {} bytes from index {}";
// Used when the input ends inside a sequence; only the index is filled.
inline constexpr std::string_view kIncompleteUtf8 = "invalid UTF-8: incomplete utf-8 byte sequence from index {}";
// The input check reports it with a line and column counted from the start offset, and with the
// culprit's byte offset.
inline constexpr std::string_view kDisallowedCharacter = "disallowed control character U+{}";  // hex_upper(cp, 4)
// Its one placeholder takes the indicator character itself.
inline constexpr std::string_view kReservedIndicator = "'{}' is a reserved indicator and cannot start a plain scalar";
inline constexpr std::string_view kUnexpectedClosingBracket = "unexpected '{}' with no open flow collection";
// The first placeholder is the closing bracket met, the second the opening bracket it fails to
// match.
inline constexpr std::string_view kMismatchedBracket = "mismatched flow collection: '{}' cannot close a '{}'";
inline constexpr std::string_view kNestingTooDeep = "maximum nesting depth ({}) exceeded";  // the limit
inline constexpr std::string_view kContentAfter = "unexpected content after {}";  // "flow collection", "quoted scalar"
// Its placeholder takes the offending character.
inline constexpr std::string_view kInvalidHexDigit = "invalid hex digit in unicode escape: '{}'";
inline constexpr std::string_view kInvalidCodePoint = "invalid unicode code point: U+{}";  // hex_upper(cp, 4)
// The backslash is escaped in the literal, so the message shows one backslash before the
// character.
inline constexpr std::string_view kUnknownEscape = "unknown escape character: '\\{}'";

}  // namespace ostrel::scanner_messages
