// The decoder's per-call state and the operations that share it. Internal to
// the plain decoder (decode_stream is the entry point); exposed as a header so
// the pieces live in separate files and tests can reach the helpers.
//
// Failure convention inside the decoder: an operation that fails records the
// LoadError in the context and returns false (or NodeResult::Failed); the
// caller stops and passes the failure up untouched. Values are decoded in
// place into the slot the caller provides, so a node is never moved on its
// way into its parent.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/hash.hpp"
#include "decode/decoder.hpp"
#include "resolver/resolver.hpp"
#include "scanner/events.hpp"
#include "value/value.hpp"

namespace ostrel {

inline constexpr std::uint32_t kMaxNestingDepth = 1000;
inline constexpr std::uint32_t kAliasNodeBudget = 10'000'000;

struct AnchoredValue {
    YamlValue value;
    std::uint32_t node_count = 0;
};

struct DecodeContext {
    Arena* arena = nullptr;  // the stream's: every list, box and copied text of the trees
    std::vector<std::string> warnings;
    // Keys borrow the Anchor events' names: the event list outlives the map.
    SeededMap<std::string_view, AnchoredValue> anchors;
    SeededMap<std::string, std::string> tag_handles;
    std::uint32_t cursor = 0;
    std::uint32_t depth = 0;
    std::uint32_t alias_nodes = 0;  // saturating
    bool dup_error = false;
    bool reject_complex = false;
    bool timestamps = false;
    bool dup_warn = false;
    bool yaml11_warn = false;
    bool merge_seen = false;
    // YAML 1.2 core without timestamps or warnings: untagged scalars that are
    // plainly strings skip the resolver (see decode_node).
    bool quick_strings = false;
    ResolverMode mode = ResolverMode::Yaml12Core;
    std::optional<LoadError> error;  // the failure, once one happened

    // Records a failure; always returns false so callers can `return fail(...)`.
    bool fail(std::string message, Span span, LoadErrorKind kind = LoadErrorKind::Syntax);
};

using EventList = std::span<YamlEvent>;

enum class NodeResult : std::uint8_t {
    Failed,  // ctx.error holds the reason
    Empty,   // no node starts at the cursor; `out` untouched
    Node,    // `out` holds the node
};

// One node at the cursor, with the nesting limit and the stack check.
// `allow_indentless`: a SequenceEntry here starts an indentless sequence
// (only where a block mapping's value is read).
NodeResult decode_node(DecodeContext& ctx, EventList events, bool allow_indentless, YamlValue& out);
// The same without the depth and stack checks.
NodeResult decode_node_inner(DecodeContext& ctx, EventList events, bool allow_indentless, YamlValue& out);

// The tag to use for a tag as written: "!!x" and "!h!x" through the "%TAG"
// handles (or the core prefix for an undeclared "!!"), "!x" through a
// declared "!", everything else as written. False for an undeclared "!h!".
bool expand_tag(DecodeContext& ctx, std::string_view tag, Span span, std::string& out);
bool is_non_core_tag(std::string_view tag) noexcept;
// Adds `count` to the call's alias budget; false past 10,000,000.
bool charge_alias_nodes(DecodeContext& ctx, std::uint32_t count, Span span);
// The text a value keeps of a Scalar event's text: the same bytes when the
// event borrows them (from the input or the arena), an arena copy when the
// event owns them.
Text scalar_text(DecodeContext& ctx, const Text& event_text);

// Called after the opening event has been stepped over.
bool decode_mapping(DecodeContext& ctx, EventList events, bool flow, YamlValue& out);
bool decode_sequence(DecodeContext& ctx, EventList events, bool flow, YamlValue& out);
NodeResult decode_sequence_item(DecodeContext& ctx, EventList events, bool flow, YamlValue& out);
// Called at the first SequenceEntry.
bool decode_indentless_sequence(DecodeContext& ctx, EventList events, YamlValue& out);

// Records the key in `seen`; a repeat fails or warns per the context.
bool check_duplicate_key(DecodeContext& ctx, SeededSet<std::string>& seen, const YamlValue& key, Span key_span);

}  // namespace ostrel
