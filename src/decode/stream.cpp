// decode_stream: scan, walk the events with the plain decoder as the
// builder, then resolve merge keys over the finished documents.

#include <string>
#include <utility>

#include "decode/decode_context.hpp"
#include "decode/decoder.hpp"
#include "decode/grammar_walk.hpp"
#include "decode/merge_keys.hpp"
#include "scanner/scanner.hpp"

namespace ostrel {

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

    ctx.documents = &result.documents;
    GrammarWalk<DecodeContext> walk(ctx, events);
    const bool decoded = walk.walk_stream();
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
