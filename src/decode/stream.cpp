// decode_stream and StreamDecoder: scan up to a document marker, walk those
// events with the plain decoder as the builder (twice when their merge keys
// must wait for the end, see DecodeContext), finish the merge keys of the
// documents walked, drop the events, and go on.

#include <string>
#include <utility>

#include "decode/decode_context.hpp"
#include "decode/decoder.hpp"
#include "decode/grammar_walk.hpp"
#include "decode/merge_keys.hpp"
#include "decode/messages.hpp"
#include "scanner/scanner.hpp"

namespace ostrel {

struct StreamDecoder::State {
    State(std::string_view text, const DecodeOptions& options)
        // Trees take about as many bytes as the text they come from.
        : arena(std::make_unique<Arena>(text.size())), scanner(new_scanner(text)), walk(ctx, {}) {
        scanner.set_text_arena(arena.get());
        ctx.arena = arena.get();
        ctx.mode = options.mode;
        ctx.dup_error = options.dup_error;
        ctx.reject_complex = options.reject_complex;
        ctx.timestamps = options.timestamps;
        ctx.dup_warn = options.dup_warn;
        ctx.yaml11_warn = options.yaml11_warn;
        ctx.tags = options.tags;
        ctx.quick_strings = options.mode == ResolverMode::Yaml12Core && !options.timestamps && !options.yaml11_warn;
        ctx.documents = &documents;
    }

    std::unique_ptr<Arena> arena;
    Scanner scanner;
    DecodeContext ctx;
    GrammarWalk<DecodeContext> walk;
    std::vector<YamlValue> documents;
    std::size_t merged = 0;  // documents whose merge keys are resolved
    bool finished = false;
};

StreamDecoder::StreamDecoder(std::string_view text, const DecodeOptions& options)
    : state_(std::make_unique<State>(text, options)) {}

StreamDecoder::~StreamDecoder() {
    if (state_) state_->scanner.recycle_events();
}

bool StreamDecoder::finished() const noexcept { return state_->finished; }
std::vector<YamlValue>& StreamDecoder::documents() noexcept { return state_->documents; }
std::vector<std::string>& StreamDecoder::warnings() noexcept { return state_->ctx.warnings; }

std::expected<void, LoadError> StreamDecoder::step() {
    State& st = *state_;
    auto scanned = st.scanner.scan_to_document_boundary();
    if (!scanned) {
        st.finished = true;
        return std::unexpected(
            LoadError{std::move(scanned.error().message), scanned.error().span, LoadErrorKind::Syntax});
    }
    std::span<YamlEvent> events = st.scanner.events();
    const bool ended = st.scanner.stream_ended();
    // Short of the end, the last event is the marker the scan stopped at.
    const auto limit = static_cast<std::uint32_t>(ended ? events.size() : events.size() - 1);
    st.walk.continue_with(events);
    st.ctx.merge_seen = false;  // a step's documents merge on their own
    // The walk stands between documents, and anchors end with their
    // document: these documents can be walked again on their own.
    auto start = st.walk.checkpoint();
    const DecodeContext::Checkpoint decoded_before = st.ctx.checkpoint();
    bool walked = st.walk.walk_until(limit);
    if (!walked && st.ctx.merge_in_key) {
        // A mapping key holds merge keys: walk these documents again,
        // merging at the end. What the first walk built stays in the arena
        // until the documents are released (the walk leaves the events as
        // they were: the decoder copies or borrows their texts).
        st.ctx.roll_back(decoded_before);
        st.ctx.merge_at_end = true;
        st.walk.rewind(std::move(start));
        walked = st.walk.walk_until(limit);
    }
    if (!walked) {
        st.finished = true;
        return std::unexpected(std::move(*st.ctx.error));
    }
    st.scanner.drop_events(st.walk.cursor());
    if (st.ctx.merge_seen) {
        for (std::size_t i = st.merged; i < st.documents.size(); ++i) {
            if (!st.ctx.merge_at_end) {
                restore_unmerged_merge_keys(st.documents[i]);  // markers that never stood as keys
            } else if (!resolve_merge_keys(st.documents[i], st.ctx.alias_nodes, st.ctx.tags)) {
                st.finished = true;
                return std::unexpected(LoadError{std::string(decode_messages::kAliasBomb), st.ctx.first_merge_span,
                                                 LoadErrorKind::Syntax});
            }
        }
    }
    st.ctx.merge_at_end = false;  // the next documents merge early again
    st.merged = st.documents.size();
    st.finished = ended;
    return {};
}

void StreamDecoder::release_documents() noexcept {
    State& st = *state_;
    st.documents.clear();
    st.merged = 0;
    st.arena->release();
}

DecodedStream StreamDecoder::take_stream() noexcept {
    State& st = *state_;
    DecodedStream result;
    result.arena = std::move(st.arena);
    result.documents = std::move(st.documents);
    result.warnings = std::move(st.ctx.warnings);
    result.merge_span = st.ctx.stream_merge_span.value_or(Span{});
    return result;
}

std::expected<DecodedStream, LoadError> decode_stream(std::string_view text, const DecodeOptions& options) {
    StreamDecoder decoder(text, options);
    while (!decoder.finished()) {
        if (auto stepped = decoder.step(); !stepped) return std::unexpected(std::move(stepped.error()));
    }
    return decoder.take_stream();
}

}  // namespace ostrel
