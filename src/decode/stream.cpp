// The walk over a stream: documents, "%YAML"/"%TAG" directives, the
// per-document resets, and the final merge-key pass.

#include <string>
#include <utility>

#include "common/stack_guard.hpp"
#include "decode/decode_context.hpp"
#include "decode/decoder.hpp"
#include "decode/merge_keys.hpp"
#include "decode/messages.hpp"
#include "decode/unicode_words.hpp"
#include "scanner/scanner.hpp"

namespace ostrel {

namespace msg = decode_messages;

namespace {

bool is_ascii_digits(std::string_view s) noexcept {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// "digits.digits", exactly one ".".
bool is_version_number(std::string_view word) noexcept {
    std::size_t dot = word.find('.');
    return dot != std::string_view::npos && is_ascii_digits(word.substr(0, dot)) &&
           is_ascii_digits(word.substr(dot + 1));
}

// A run of consecutive Directive events at the cursor; the run must lead to
// a "---". Handles go into the context for the document that follows.
bool process_directives(DecodeContext& ctx, EventList events) {
    const std::uint32_t count = static_cast<std::uint32_t>(events.size());
    const Span first_span = events[ctx.cursor].span;
    bool yaml_seen = false;
    for (; ctx.cursor < count && events[ctx.cursor].kind == EventKind::Directive; ctx.cursor++) {
        const YamlEvent& ev = events[ctx.cursor];
        std::string_view line = ev.text.view();
        std::size_t pos = 0;
        std::string_view name = next_word(line, pos);
        if (name == "YAML") {
            std::string_view version = next_word(line, pos);
            std::string_view after = next_word(line, pos);
            if (!is_version_number(version) || (!after.empty() && after.front() != '#'))
                return ctx.fail(std::string(msg::kInvalidYamlDirective), ev.span);
            if (yaml_seen) return ctx.fail(std::string(msg::kDuplicateYamlDirective), ev.span);
            yaml_seen = true;  // the version itself was read before decoding began
        } else if (name == "TAG") {
            std::string_view handle = next_word(line, pos);
            std::string_view prefix = next_word(line, pos);
            if (prefix.empty() || !handle.starts_with('!') || !handle.ends_with('!')) continue;
            if (ctx.tag_handles.contains(handle))
                return ctx.fail(fill_message(msg::kDuplicateTagDirective, {handle}), ev.span);
            ctx.tag_handles.emplace(std::string(handle), std::string(prefix));
        }
        // Unknown directives are ignored.
    }
    if (ctx.cursor >= count || events[ctx.cursor].kind != EventKind::DocumentStart)
        return ctx.fail(std::string(msg::kDirectiveWithoutDocument), first_span);
    return true;
}

// After a document's root node only the end of the stream, a document
// marker or a directive may follow.
bool check_trailing_content(DecodeContext& ctx, EventList events) {
    if (ctx.cursor >= events.size()) return true;
    const YamlEvent& ev = events[ctx.cursor];
    switch (ev.kind) {
        case EventKind::StreamEnd:
        case EventKind::DocumentStart:
        case EventKind::DocumentEnd:
        case EventKind::Directive: return true;
        default: return ctx.fail(std::string(msg::kTrailingContent), ev.span);
    }
}

// Anchors and "%TAG" handles never carry over to the next document.
void reset_document_state(DecodeContext& ctx) {
    ctx.anchors.clear();
    ctx.tag_handles.clear();
}

bool decode_documents(DecodeContext& ctx, EventList events, std::vector<YamlValue>& documents) {
    const std::uint32_t count = static_cast<std::uint32_t>(events.size());
    bool directives_allowed = true;
    while (ctx.cursor < count) {
        switch (events[ctx.cursor].kind) {
            case EventKind::StreamStart:
            case EventKind::StreamEnd: ctx.cursor++; break;
            case EventKind::DocumentStart: {
                ctx.cursor++;
                YamlValue& doc = documents.emplace_back();  // an empty document is null
                if (decode_node(ctx, events, false, doc) == NodeResult::Failed) return false;
                if (!check_trailing_content(ctx, events)) return false;
                reset_document_state(ctx);
                directives_allowed = ctx.cursor < count && events[ctx.cursor].kind == EventKind::DocumentEnd;
                if (directives_allowed) ctx.cursor++;
                break;
            }
            case EventKind::DocumentEnd:
                ctx.cursor++;
                directives_allowed = true;
                break;
            case EventKind::Directive:
                if (!directives_allowed)
                    return ctx.fail(std::string(msg::kMisplacedDirective), events[ctx.cursor].span);
                if (!process_directives(ctx, events)) return false;
                break;
            default: {
                // A document without "---".
                std::uint32_t start = ctx.cursor;
                YamlValue& doc = documents.emplace_back();
                NodeResult r = decode_node(ctx, events, false, doc);
                if (r == NodeResult::Failed) return false;
                if (r == NodeResult::Node) {
                    if (!check_trailing_content(ctx, events)) return false;
                } else {
                    documents.pop_back();
                }
                reset_document_state(ctx);
                if (ctx.cursor == start) ctx.cursor++;
                directives_allowed = false;
                break;
            }
        }
    }
    return true;
}

}  // namespace

std::expected<DecodedStream, LoadError> decode_stream(std::string_view text, const DecodeOptions& options) {
    DecodedStream result;
    // Trees take about as many bytes as the text they come from.
    result.arena = std::make_unique<Arena>(text.size());
    Scanner scanner = new_scanner(text);
    scanner.set_text_arena(result.arena.get());
    auto scanned = scan_events(scanner);
    if (!scanned)
        return std::unexpected(
            LoadError{std::move(scanned.error().message), scanned.error().span, LoadErrorKind::Syntax});
    std::vector<YamlEvent>& events = *scanned;

    DecodeContext ctx;
    ctx.arena = result.arena.get();
    ctx.mode = options.mode;
    ctx.dup_error = options.dup_error;
    ctx.reject_complex = options.reject_complex;
    ctx.timestamps = options.timestamps;
    ctx.dup_warn = options.dup_warn;
    ctx.yaml11_warn = options.yaml11_warn;
    ctx.quick_strings = options.mode == ResolverMode::Yaml12Core && !options.timestamps && !options.yaml11_warn;

    const bool decoded = decode_documents(ctx, EventList(events), result.documents);
    ctx.anchors.clear();  // its keys borrow the events' names
    recycle_event_list(std::move(events));
    if (!decoded) return std::unexpected(std::move(*ctx.error));
    if (ctx.merge_seen) {
        for (YamlValue& doc : result.documents) resolve_merge_keys(doc);
    }
    result.warnings = std::move(ctx.warnings);
    return result;
}

}  // namespace ostrel
