// The YAML scanner: one UTF-8 text in, the flat event list out.
//
// Usage:
//     Scanner scanner = new_scanner(text);          // or new_scanner(text, file_id, keep_comments)
//     scanner.set_file_id(id);                      // optional, 0 by default
//     scanner.set_keep_comments(true);              // optional, off by default
//     scanner.set_text_arena(&arena);               // optional: rewritten scalars go there
//     auto events = scan_events(scanner);           // expected<vector<YamlEvent>, ScanError>
//     std::vector<ScanComment> comments = scanner.take_comments();
//
// The scanner borrows `text`, and Scalar events borrow slices of it wherever
// the scalar needed no rewriting: the text must outlive both the scanner and
// every event list scanned from it. A scanner is used for one `scan_events`
// call; after an error it holds nothing useful. Positions are 32-bit, so a
// text is at most 4 GiB - 1 bytes long.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/arena.hpp"
#include "scanner/events.hpp"

namespace ostrel {

// One comment found in the text: every character that follows the "#" up to
// the line break, with trailing white space removed (so "#x" and "# x" stay
// apart, and a file whose first line must read "#cloud-config" can be
// written back as it was); `span` is the position of the "#". Recorded only
// when comments are kept.
struct ScanComment {
    std::string text;
    Span span;
};

// What a comment keeps of `after_hash`, the characters that follow its "#"
// up to the line break: all of them but the white space at the end, as
// ScanComment::text holds them.
std::string_view kept_comment_text(std::string_view after_hash) noexcept;

namespace detail {
struct ScannerState;
}

class Scanner {
public:
    Scanner(Scanner&&) noexcept;
    Scanner& operator=(Scanner&&) noexcept;
    ~Scanner();

    // Stamped into every Span; 0 means the text given to the call.
    void set_file_id(std::uint32_t file_id) noexcept;
    std::uint32_t file_id() const noexcept;

    // Record comments while scanning (off by default: the plain decoder
    // does not need them and they are then measured but never copied).
    void set_keep_comments(bool keep) noexcept;
    bool keep_comments() const noexcept;

    // Where the text of scalars that needed rewriting (folded, escaped, block)
    // goes: with an arena it is copied there and the events borrow it (the
    // arena must then outlive the events); without one (the default) each
    // such event owns its text.
    void set_text_arena(Arena* arena) noexcept;

    // The text began with the byte-order mark EF BB BF (skipped, never scanned;
    // offsets still count its three bytes).
    bool leading_bom() const noexcept;

    // The comment records in source order, moved out; the scanner keeps an
    // empty list behind. Meaningful after a successful scan_events.
    std::vector<ScanComment> take_comments() noexcept;

    // Scanning a few documents at a time (instead of scan_events): scans on
    // until the events end with a document marker ("---" or "...") that
    // nothing before it can change any more, or until the stream has ended.
    // The events scanned so far and not yet dropped are `events()`; a
    // consumer drops the ones it is done with, so that a long stream needs
    // room for the events of about one document at a time.
    std::expected<void, ScanError> scan_to_document_boundary();
    std::span<YamlEvent> events() noexcept;
    bool stream_ended() const noexcept;
    // Drops the first `count` events (whole documents: at most up to the
    // marker the last scan ended with).
    void drop_events(std::size_t count) noexcept;
    // Gives the event storage back for reuse (see recycle_event_list).
    void recycle_events() noexcept;

private:
    explicit Scanner(std::string_view text);
    friend Scanner new_scanner(std::string_view text);
    friend std::expected<std::vector<YamlEvent>, ScanError> scan_events(Scanner& scanner);

    std::unique_ptr<detail::ScannerState> state_;
};

// A scanner over `text` with file id 0 and comment recording off.
Scanner new_scanner(std::string_view text);

// The same, with the file id and the comment switch set.
Scanner new_scanner(std::string_view text, std::uint32_t file_id, bool keep_comments);

// Scans the whole text: every event from StreamStart to StreamEnd inclusive,
// or the first error (never a partial list).
std::expected<std::vector<YamlEvent>, ScanError> scan_events(Scanner& scanner);

// Event lists are large and short-lived: one per load. A list handed back
// here when its owner is done with it keeps its storage (up to a bound) for
// the next scan on the same thread, which then writes into memory that is
// already mapped instead of faulting in fresh pages. Optional: a list that
// is simply destroyed frees its storage as usual.
void recycle_event_list(std::vector<YamlEvent>&& events) noexcept;

}  // namespace ostrel
