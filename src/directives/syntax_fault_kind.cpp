/*
 * Maps a composer message to a kind that quotes none of the text by matching it against each known
 * template, in table order. kForms pairs each scanner or decoder template with a kind to show
 * instead. An empty kind means the message is shown as it is. fills does the matching on the "{}"
 * marks. The first template the message fills decides. A message no template fills becomes the
 * generic unknown-fault text.
 */
#include "directives/syntax_fault_kind.hpp"

#include "decode/messages.hpp"
#include "directives/messages.hpp"
#include "scanner/messages.hpp"

namespace ostrel {
namespace {

namespace scan = scanner_messages;
namespace decode = decode_messages;
namespace msg = directive_messages;

// A message template, and the kind its messages are shown as; an empty kind
// shows the message itself.
struct FaultForm {
    // The template, with "{}" where the message has particulars.
    std::string_view form;
    // Shown in place of a matching message; empty passes the message through.
    std::string_view kind;
};

// Searched front to back by syntax_fault_kind. An entry earlier in the table wins over a later one
// that would also match.
constexpr FaultForm kForms[] = {
    // Particulars that quote the text.
    {scan::kDisallowedCharacter, msg::kFaultDisallowedCharacter},
    {scan::kReservedIndicator, msg::kFaultReservedIndicator},
    {scan::kUnexpectedClosingBracket, msg::kFaultUnexpectedClosingBracket},
    {scan::kMismatchedBracket, msg::kFaultMismatchedBracket},
    {scan::kInvalidHexDigit, msg::kFaultInvalidHexDigit},
    {scan::kInvalidCodePoint, msg::kFaultInvalidCodePoint},
    {scan::kUnknownEscape, msg::kFaultUnknownEscape},
    {decode::kUndefinedTagHandle, msg::kFaultUndefinedTagHandle},
    {decode::kUnknownAlias, msg::kFaultUnknownAlias},
    {decode::kDuplicateTagDirective, msg::kFaultDuplicateTagDirective},
    // Particulars that are limits, offsets or fixed words.
    {scan::kNestingTooDeep, {}},
    {scan::kContentAfter, {}},
    {scan::kInvalidUtf8, {}},
    {scan::kIncompleteUtf8, {}},
    {decode::kNestingTooDeep, {}},
    // No particulars.
    {scan::kTabIndentation, {}},
    {scan::kFlowUnderindented, {}},
    {scan::kCommentNeedsWhitespace, {}},
    {scan::kPlainStartsWithComma, {}},
    {scan::kUnclosedFlow, {}},
    {scan::kMultilineFlowKey, {}},
    {scan::kMarkerInFlow, {}},
    {scan::kMissingComma, {}},
    {scan::kEmptyFlowEntry, {}},
    {scan::kBareDash, {}},
    {scan::kFlowSequenceKeyLines, {}},
    {scan::kSequenceOnKeyLine, {}},
    {scan::kSequenceAfterProperty, {}},
    {scan::kEntryPastSequence, {}},
    {scan::kCollectionOnDocumentStart, {}},
    {scan::kPropertyNotIndented, {}},
    {scan::kPropertyAgainstFlow, {}},
    {scan::kMultilineKey, {}},
    {scan::kExpectedAnchorName, {}},
    {scan::kExpectedAliasName, {}},
    {scan::kUnterminatedVerbatimTag, {}},
    {scan::kEmptyVerbatimTag, {}},
    {scan::kContentAfterDocumentEnd, {}},
    {scan::kMisplacedDirective, {}},
    {scan::kUnterminatedSingle, {}},
    {scan::kUnterminatedDouble, {}},
    {scan::kMarkerInQuoted, {}},
    {scan::kQuotedUnderindented, {}},
    {scan::kUnterminatedEscape, {}},
    {scan::kIncompleteUnicodeEscape, {}},
    {scan::kContentAfterBlockIndicator, {}},
    {scan::kLeadingEmptyLineTooIndented, {}},
    {scan::kUtf16OddLength, {}},
    {scan::kUtf16UnpairedSurrogate, {}},
    {scan::kUtf32OddLength, {}},
    {scan::kUtf32NotScalarValue, {}},
    {decode::kTrailingContent, {}},
    {decode::kInvalidYamlDirective, {}},
    {decode::kDuplicateYamlDirective, {}},
    {decode::kDirectiveWithoutDocument, {}},
    {decode::kTwoAnchors, {}},
    {decode::kAliasWithProperties, {}},
    {decode::kBlockCollectionKey, {}},
    {decode::kExpectedColon, {}},
    {decode::kContentAfterItem, {}},
};

// Whether `message` is `form` filled in: the literal pieces between the
// "{}" marks appear in order, the first at the start and the last at the end.
bool fills(std::string_view form, std::string_view message) noexcept {
    constexpr std::string_view kMark = "{}";
    std::size_t mark = form.find(kMark);
    // A template without marks must equal the message exactly.
    if (mark == std::string_view::npos) return message == form;
    // The text before the first mark must be a prefix of the message.
    if (!message.starts_with(form.substr(0, mark))) return false;
    // The prefix is exactly `mark` bytes long, so the search for the next piece starts right after
    // it.
    std::size_t at = mark;  // where the rest of the message is searched
    for (;;) {
        const std::size_t piece_start = mark + kMark.size();
        const std::size_t next = form.find(kMark, piece_start);
        if (next == std::string_view::npos) {
            const std::string_view last = form.substr(piece_start);
            // The size check keeps the last piece from overlapping text already matched. For form
            // "x {} y {}" and message "x 1 y 2", the middle piece " y " is found at 3, `at`
            // becomes 6, the last piece is empty, and 7 >= 6 holds.
            return message.size() >= at + last.size() && message.ends_with(last);
        }
        // A middle piece is taken at its earliest place from `at`, so each mark takes the shortest
        // filling. A mark may also take empty text.
        const std::size_t found = message.find(form.substr(piece_start, next - piece_start), at);
        if (found == std::string_view::npos) return false;
        at = found + (next - piece_start);
        mark = next;
    }
}

}  // namespace

std::string_view syntax_fault_kind(std::string_view message) noexcept {
    for (const FaultForm& entry : kForms) {
        // An empty kind means the message quotes nothing, so it is its own kind.
        if (fills(entry.form, message)) return entry.kind.empty() ? message : entry.kind;
    }
    // An unknown message is never shown, since it might quote the text.
    return msg::kFaultUnknown;
}

}  // namespace ostrel
