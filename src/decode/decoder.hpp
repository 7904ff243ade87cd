// The plain decoder: a whole YAML text in, one plain value tree per document
// out (plus warnings), or the first failure as a positioned LoadError.
//
// Pipeline: the scanner turns the text into a flat event list; a recursive
// descent over that list (nodes, then mappings and sequences) builds values,
// resolving scalars, expanding tags through "%TAG" handles and copying
// aliased values; "<<" merge keys are merged as each mapping completes, so
// alias copies carry merged pairs (merge_keys.hpp says when merging waits
// for the end of the stream instead).
//
// Limits that keep hostile input cheap:
// (common/limits.hpp holds the numbers)
//  - nesting: at most kMaxNestingDepth (1000) levels of nodes from the text;
//  - aliases: at most kAliasNodeBudget (10,000,000) nodes copied per call, across documents,
//    counting both the copy an alias makes and the copy kept when a value is
//    anchored (without the latter, nested anchors around a large value store
//    quadratically many nodes before any alias is seen), and the pairs that
//    merge keys move into mappings;
//  - recursion checks the stack every eighth level and moves to a fresh
//    segment when it runs low, and every later walk (merge keys, key texts)
//    goes through the same guard: alias copies nest far deeper than 1000.
//
// Memory: the trees of a stream are arena trees (see value.hpp), built in
// the stream's own arena together with every rewritten scalar, so building
// them is mostly pointer bumps and freeing the stream releases a few blocks
// whatever the trees hold. Documents must not outlive their DecodedStream
// (moving the stream is fine: the arena stays where it is).
//
// Nothing here touches Python: callers run it with the interpreter lock
// released. Strings in the result may borrow `text`, which must outlive them.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "decode/load_error.hpp"
#include "resolver/resolver.hpp"
#include "value/tag_conversions.hpp"
#include "value/value.hpp"

namespace ostrel {

struct DecodeOptions {
    ResolverMode mode = ResolverMode::Yaml12Core;
    bool dup_error = false;       // duplicate keys fail
    bool reject_complex = false;  // sequence or mapping keys fail
    bool timestamps = false;      // untagged plain strings are tried as timestamps
    bool dup_warn = false;        // duplicate keys warn (unless dup_error)
    bool yaml11_warn = false;     // warn where YAML 1.1 and 1.2 read a scalar differently
    // What the conversion that follows makes of custom tags, which decides
    // which keys are one key (for duplicates and merge keys).
    TagConversions tags{};
};

struct DecodedStream {
    std::unique_ptr<Arena> arena;  // holds the documents' lists and text
    std::vector<YamlValue> documents;
    std::vector<std::string> warnings;
    // The first merge key of the stream: where a merge that waited for the
    // conversion (merge_keys.hpp) is reported when it copies too much.
    Span merge_span;
};

std::expected<DecodedStream, LoadError> decode_stream(std::string_view text, const DecodeOptions& options);

// The same decoding, a few documents at a time: each step scans and decodes
// up to the next document marker, so the events of only about one document
// exist at once, and a caller that is done with the documents so far can
// drop them (and their arena) before the next step. Failures are those of
// decode_stream, and the first one ends the stream.
//
//     StreamDecoder decoder(text, options);
//     while (!decoder.finished()) {
//         if (auto step = decoder.step(); !step) ...step.error()...
//         ...decoder.documents()...          // the documents so far
//         decoder.release_documents();       // optional
//     }
class StreamDecoder {
public:
    StreamDecoder(std::string_view text, const DecodeOptions& options);
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;
    ~StreamDecoder();

    // Decodes the documents up to the next marker (or to the end).
    std::expected<void, LoadError> step();
    bool finished() const noexcept;

    // The documents decoded and not released, in order; they live in arena().
    std::vector<YamlValue>& documents() noexcept;
    std::vector<std::string>& warnings() noexcept;
    // Drops the documents held and everything in the arena.
    void release_documents() noexcept;
    // Everything decoded, as one stream (for decode_stream).
    DecodedStream take_stream() noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace ostrel
