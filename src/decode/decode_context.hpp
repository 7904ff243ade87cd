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
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/hash.hpp"
#include "common/limits.hpp"
#include "decode/decoder.hpp"
#include "decode/grammar_walk.hpp"
#include "resolver/resolver.hpp"
#include "scanner/events.hpp"
#include "value/value.hpp"

namespace ostrel {

struct AnchoredValue {
    YamlValue value;
    std::uint32_t node_count = 0;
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
    bool merge_seen = false;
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
        SeededSet<std::string> seen;  // key fingerprints, for duplicate detection
    };
    using Items = ItemList;

    bool fail(GrammarFault fault, Span span, std::string_view detail) {
        return fail(grammar_message(fault, detail), span);
    }

    YamlValue& add_document(bool) { return documents->emplace_back(); }  // an empty document is null
    void drop_document() { documents->pop_back(); }
    void empty_document(YamlValue&, const YamlEvent&) {}
    void end_document(YamlValue&, bool) {}
    void directives(std::span<const YamlEvent>) {}
    void reset_document() { anchors.clear(); }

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
        Pairs pairs{PairList(arena), {}};
        pairs.list.reserve(4);
        return pairs;
    }
    MappingPair& add_pair(Pairs& pairs) { return pairs.list.emplace_back(); }
    bool end_pair(Pairs& pairs, MappingPair& pair, Span key_span, bool) {
        if (!check_complex_key(pair.key, key_span)) return false;
        return !(dup_error || dup_warn) || check_duplicate_key(pairs.seen, pair.key, key_span);
    }
    void end_mapping(Pairs&& pairs, const YamlEvent&, const Props&, YamlValue& out) {
        pairs.list.shrink_to_fit();
        out.set<ValueKind::Mapping>(MappingValue{std::move(pairs.list)});
    }
    bool single_pair(YamlValue&& key, YamlValue&& value, Span key_span, const Span*, bool, YamlValue& out);

    Items begin_sequence() {
        ItemList items(arena);
        items.reserve(4);
        return items;
    }
    YamlValue& add_item(Items& items) { return items.emplace_back(); }
    void drop_item(Items& items) { items.pop_back(); }
    void end_sequence(Items&& items, const YamlEvent&, const Props&, YamlValue& out) {
        items.shrink_to_fit();
        out.set<ValueKind::Sequence>(SequenceValue{std::move(items)});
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
    bool check_duplicate_key(SeededSet<std::string>& seen, const YamlValue& key, Span key_span);
};

bool is_non_core_tag(std::string_view tag) noexcept;
// Adds `count` to the call's alias budget; false past kAliasNodeBudget.
bool charge_alias_nodes(DecodeContext& ctx, std::uint32_t count, Span span);

}  // namespace ostrel
