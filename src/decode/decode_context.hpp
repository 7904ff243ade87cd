// The plain decoder's per-call state, and the builder through which the
// grammar walk (grammar_walk.hpp) makes value trees of it. Internal to the
// plain decoder (decode_stream is the entry point); exposed as a header so
// the pieces live in separate files and tests can reach the helpers.
//
// Failure convention inside the decoder: an operation that fails records the
// LoadError in the context and returns false; the walk stops and passes the
// failure up untouched. Values are decoded in place into the slot the walk
// provides, so a node is never moved on its way into its parent (except the
// key of a flow-sequence pair, which is only known to be one afterwards).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/hash.hpp"
#include "common/limits.hpp"
#include "decode/decoder.hpp"
#include "decode/grammar_walk.hpp"
#include "decode/merge_keys.hpp"
#include "resolver/resolver.hpp"
#include "scanner/events.hpp"
#include "value/key_identity.hpp"
#include "value/value.hpp"

namespace ostrel {

struct AnchoredValue {
    YamlValue value;
    std::uint32_t node_count = 0;
    bool held_merge_keys = false;  // a marker was read inside it (it may have merged since)
};

struct DecodeContext {
    Arena* arena = nullptr;  // the stream's: every list, box and copied text of the trees
    std::vector<YamlValue>* documents = nullptr;
    std::vector<std::string> warnings;
    // Keys borrow the Anchor events' names: the event list outlives the map.
    SeededMap<std::string_view, AnchoredValue> anchors;
    std::uint32_t alias_nodes = 0;  // saturating
    bool dup_error = false;
    bool reject_complex = false;
    bool timestamps = false;
    bool dup_warn = false;
    bool yaml11_warn = false;
    // What the load makes of custom tags: which keys are one key.
    TagConversions tags;
    // Merge keys (merge_keys.hpp). Each mapping merges as it completes,
    // unless `merge_at_end`: then every merge waits for the documents to be
    // complete. That is needed only when a mapping key may hold merge keys
    // (a key keeps them, but the mapping may already have merged, as itself
    // or as the anchored value an alias in the key copies); the decoder then
    // stops with `merge_in_key` set, and StreamDecoder decodes the documents
    // again, merging at the end.
    bool merge_seen = false;  // in the documents of the current step
    bool merge_at_end = false;
    bool merge_in_key = false;
    Span first_merge_span;  // where the budget error of merging at the end points
    // The stream's first merge key: where the conversion reports a merge it
    // makes (one that waited for the callbacks) copying too much.
    std::optional<Span> stream_merge_span;
    // Markers read so far, alias copies of values that held some included:
    // a collection held markers when the count moved while it was read.
    std::uint64_t merge_markers = 0;
    std::uint64_t markers_before_last_collection = 0;  // when the last collection completed began
    // NaN scalars read so far: each carries its number (numbered_nan).
    std::uint64_t nan_nodes = 0;
    // YAML 1.2 core without timestamps or warnings: untagged scalars that are
    // plainly strings skip the resolver (see scalar()).
    bool quick_strings = false;
    ResolverMode mode = ResolverMode::Yaml12Core;
    std::optional<LoadError> error;  // the failure, once one happened

    // Records a failure; always returns false so callers can `return fail(...)`.
    bool fail(std::string message, Span span, LoadErrorKind kind = LoadErrorKind::Syntax);

    // ---- The builder the grammar walk drives (see grammar_walk.hpp). ----
    using Node = YamlValue;
    using Pair = MappingPair;
    using TagValue = std::string;  // the tag, expanded through the "%TAG" handles
    using Props = NodeProperties<TagValue>;
    struct Pairs {
        PairList list;
        // Key fingerprints, for duplicate detection: made at the first key
        // when duplicates are looked for, so a mapping of a load that does
        // not look builds and frees no table.
        std::unique_ptr<SeededSet<std::string>> seen;
        bool merges = false;  // a key is a merge marker
        std::uint64_t markers_at_start = 0;
        std::uint64_t markers_at_pair = 0;  // before the last pair's key
    };
    struct Items {
        ItemList list;
        std::uint64_t markers_at_start = 0;
    };

    bool fail(GrammarFault fault, Span span, std::string_view detail) {
        return fail(grammar_message(fault, detail), span);
    }

    YamlValue& add_document(bool) { return documents->emplace_back(); }  // an empty document is null
    void drop_document() { documents->pop_back(); }
    void empty_document(YamlValue&, const YamlEvent&) {}
    void end_document(YamlValue&, bool) {}
    void directives(std::span<const YamlEvent>) {}
    void reset_document() { clear_if_any(anchors); }

    void tag(std::string& value, const YamlEvent& ev, const TagHandles& handles) {
        expand_tag(handles, ev.text.view(), value);
    }
    void scalar(YamlEvent& ev, const Props* props, YamlValue& out) {
        if (quick_strings && !(props && props->tag)) {
            // Most scalars are strings that need no resolver.
            if (ev.style != ScalarStyle::Plain || is_plain_string_yaml12(ev.text.view())) {
                out.set<ValueKind::String>(StringValue{scalar_text(ev.text)});
                return;
            }
            if (auto number = quick_decimal_yaml12(ev.text.view())) {
                out.set<ValueKind::Int>(*number);
                return;
            }
        }
        resolve_scalar_event(ev, props && props->tag ? &props->tag_value : nullptr, out);
    }
    bool alias(YamlEvent& ev, YamlValue& out);
    void property_node(const Props& props, const YamlEvent& at, YamlValue& out);
    bool finish(const Props& props, YamlValue& out);

    Pairs begin_mapping() {
        // Most mappings and sequences of real documents hold a handful of
        // entries: one allocation of four skips the 1-2-4 regrowth.
        Pairs pairs{PairList(arena), nullptr, false, merge_markers, 0};
        pairs.list.reserve(4);
        return pairs;
    }
    MappingPair& add_pair(Pairs& pairs) {
        pairs.markers_at_pair = merge_markers;
        return pairs.list.emplace_back();
    }
    bool end_pair(Pairs& pairs, MappingPair& pair, Span key_span, bool) {
        if (!check_complex_key(pair.key, key_span)) return false;
        if (dup_error || dup_warn) {
            if (!check_duplicate_key(pairs.seen, pair.key, key_span)) return false;
        }
        if (merge_markers != pairs.markers_at_pair) {
            // Markers were read in the key or in the value.
            if (is_merge_key(pair.key)) {
                pairs.merges = true;
            } else if (!merge_at_end && scalar_key(&pair.key) == nullptr) {
                return defer_merges();
            }
        }
        return true;
    }
    bool end_mapping(Pairs&& pairs, const YamlEvent& start, const Props&, YamlValue& out) {
        markers_before_last_collection = pairs.markers_at_start;
        if (pairs.merges && !merge_at_end && !merge_pairs_now(pairs.list, start.span)) return false;
        pairs.list.shrink_to_fit();
        out.set<ValueKind::Mapping>(MappingValue{std::move(pairs.list)});
        return true;
    }
    bool single_pair(YamlValue&& key, YamlValue&& value, Span key_span, const Span*, bool, YamlValue& out);

    Items begin_sequence() {
        Items items{ItemList(arena), merge_markers};
        items.list.reserve(4);
        return items;
    }
    YamlValue& add_item(Items& items) { return items.list.emplace_back(); }
    void drop_item(Items& items) { items.list.pop_back(); }
    void end_sequence(Items&& items, const YamlEvent&, const Props&, YamlValue& out) {
        markers_before_last_collection = items.markers_at_start;
        items.list.shrink_to_fit();
        out.set<ValueKind::Sequence>(SequenceValue{std::move(items.list)});
    }
    void dash_item(YamlValue&, Span) {}

    // An absent node is null, which a fresh slot already is.
    void absent(YamlValue&) {}
    void empty_at(YamlValue&, Span) {}
    void empty_like(YamlValue&, const YamlValue&) {}

    // ---- Helpers of the hooks. ----
    // The text a value keeps of a Scalar event's text: the same bytes when
    // the event borrows them (from the input or the arena), an arena copy
    // when the event owns them.
    Text scalar_text(const Text& event_text) {
        if (event_text.owned()) return Text::borrow(arena->copy(event_text.view()));
        return Text::borrow(event_text.view());
    }
    // A scalar resolved under the call's mode with the tag (expanded), into `out`.
    void resolve_scalar_event(const YamlEvent& ev, const std::string* tag, YamlValue& out);
    // With reject_complex, a sequence or mapping key fails (a tagged
    // collection is not a complex key).
    bool check_complex_key(const YamlValue& key, Span key_span);
    // Records the key in `seen`; a repeat fails or warns per the context.
    bool check_duplicate_key(std::unique_ptr<SeededSet<std::string>>& seen, const YamlValue& key, Span key_span);
    // Merges the pairs of a mapping that holds merge keys, charging the
    // budget; false past it.
    bool merge_pairs_now(PairList& pairs, Span span);
    // Stops the walk: a key may hold merge keys, so merging must wait for
    // the end (see merge_at_end).
    bool defer_merges() {
        merge_in_key = true;
        return false;
    }

    // What the decoding of the documents that follow will add to, so that
    // they can be decoded again from there (between documents only).
    struct Checkpoint {
        std::size_t documents = 0;
        std::size_t warnings = 0;
        std::uint32_t alias_nodes = 0;
    };
    Checkpoint checkpoint() const noexcept { return {documents->size(), warnings.size(), alias_nodes}; }
    void roll_back(const Checkpoint& point) {
        documents->erase(documents->begin() + static_cast<std::ptrdiff_t>(point.documents), documents->end());
        warnings.resize(point.warnings);
        alias_nodes = point.alias_nodes;
        anchors.clear();
        error.reset();
        merge_seen = false;
        merge_in_key = false;
    }
};

bool is_non_core_tag(std::string_view tag) noexcept;
// Adds `count` to the call's alias budget; false past kAliasNodeBudget.
bool charge_alias_nodes(DecodeContext& ctx, std::uint32_t count, Span span);

}  // namespace ostrel
