// The grammar of a YAML event list, walked once, for any consumer.
//
// The scanner leaves a flat list of events; which pattern of them is a
// document, a key, an empty value, an indentless sequence or the single-pair
// mapping of a flow sequence is decided here and only here. What the walk
// builds is up to its Builder, a class whose member functions the walk calls
// at each step (static dispatch: the walk is a template on the builder, so a
// hook costs what the code inside it costs). Four builders exist: the plain
// decoder (value trees), the round-trip composer (node trees), the
// content-tree builder of annotated loads and the yaml-test-suite event
// writer (tests).
//
// The walk owns the cursor, the nesting depth and the "%TAG" handles of the
// current document, and it reports the faults of the text's structure
// (GrammarFault) through the builder, which words and positions them for its
// own callers. Builders report their own faults (an unknown alias, a
// duplicate key) by returning false from a hook after recording them.
//
// Builder contract (B& b; P = NodeProperties<B::TagValue>):
//   types  Node (default-constructed = an empty node), Pair (members `key`
//          and `value`, both Node), Pairs, Items, TagValue.
//   bool  b.fail(GrammarFault, Span, std::string_view detail)   records; returns false
//   Node& b.add_document(bool explicit_start)    slot for the next root
//   void  b.drop_document()                      the last slot held no document
//   void  b.empty_document(Node&, const YamlEvent& ending)   "---" with no content
//   void  b.end_document(Node&, bool end_marker) a root is complete ("..." follows)
//   void  b.directives(std::span<const YamlEvent>)  a valid run before a "---"
//   void  b.reset_document()                     anchors end with their document
//   void  b.tag(TagValue&, const YamlEvent&, const TagHandles&)  each tag, in order
//   void  b.scalar(YamlEvent&, const P*, Node&)  nullptr: no properties
//   bool  b.alias(YamlEvent&, Node&)             properties already refused
//   void  b.property_node(const P&, const YamlEvent& at, Node&)  only properties
//   bool  b.finish(const P&, Node&)              after the content, when there were properties
//   Pairs b.begin_mapping();  Pair& b.add_pair(Pairs&)
//   bool  b.end_pair(Pairs&, Pair&, Span key_span, bool explicit_key)
//   bool  b.end_mapping(Pairs&&, const YamlEvent& start, const P&, Node&)
//   Items b.begin_sequence(); Node& b.add_item(Items&); void b.drop_item(Items&)
//   void  b.end_sequence(Items&&, const YamlEvent& start, const P&, Node&)
//   void  b.dash_item(Node&, Span dash)          an item that followed a "- "
//   bool  b.single_pair(Node&& key, Node&& value, Span key_span, const Span* at,
//                       bool explicit_key, Node& out)   "[a: b]"; at == nullptr: at the key node
//   void  b.absent(Node&)                        a key or value that is not there
//   void  b.empty_at(Node&, Span)                an empty node at a place ("- " alone, "[: x]")
//   void  b.empty_like(Node&, const Node& key)   an empty value at its key's place
// References handed out (slots, pairs) stay valid until the next call on
// the same container; the walk fills them before it asks for another.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/hash.hpp"
#include "common/limits.hpp"
#include "common/stack_guard.hpp"
#include "scanner/events.hpp"

namespace ostrel {

// Faults of a text that every consumer of its events reports alike.
enum class GrammarFault : std::uint8_t {
    NestingTooDeep,
    TwoAnchors,
    UndefinedTagHandle,  // detail: the handle
    AliasWithProperties,
    UnknownAlias,  // detail: the name (found by builders, which know the anchors)
    BlockCollectionKey,
    ExpectedColon,
    ContentAfterItem,
    TrailingContent,
    InvalidYamlDirective,
    DuplicateYamlDirective,
    DuplicateTagDirective,  // detail: the handle
    DirectiveWithoutDocument,
};

// The message of a fault, `detail` filled in where it names something.
std::string grammar_message(GrammarFault fault, std::string_view detail = {});

// The "%TAG" handles declared before the current document: handle → prefix.
using TagHandles = SeededMap<std::string, std::string>;

struct DirectiveFault {
    GrammarFault fault;
    Span span;
    std::string_view detail;  // borrows the directive's text
};

// Reads the run of Directive events at `cursor` (moving it past them):
// "%YAML" must carry one digits.digits version and at most a comment, and
// come once per run; "%TAG !h! prefix" declares a handle once; any other
// directive is ignored. The run must be followed by a DocumentStart.
std::optional<DirectiveFault> read_directive_run(std::span<const YamlEvent> events, std::uint32_t& cursor,
                                                 TagHandles& handles);

// The named handle ("!name!") of a tag when no "%TAG" declared it; empty
// for every other tag.
std::string_view undeclared_tag_handle(const TagHandles& handles, std::string_view tag) noexcept;

// The tag to use for a tag as written: "!!x" and "!h!x" through the handles
// (or the core prefix for an undeclared "!!"), "!x" through a declared "!",
// everything else (verbatim "!<...>" included) as written. Named handles
// must have passed `undeclared_tag_handle`.
void expand_tag(const TagHandles& handles, std::string_view tag, std::string& out);

enum class WalkResult : std::uint8_t {
    Failed,  // the builder holds the reason
    Empty,   // no node starts at the cursor; the slot is untouched
    Node,    // the slot holds the node
};

// The properties read before a node's content. A second tag replaces the
// first; `tag_value` is what the builder made of the last one.
template <class TagValue>
struct NodeProperties {
    const YamlEvent* anchor = nullptr;
    const YamlEvent* tag = nullptr;
    TagValue tag_value{};

    bool any() const noexcept { return anchor != nullptr || tag != nullptr; }
};

template <class Builder>
class GrammarWalk {
public:
    using Node = typename Builder::Node;
    using Pair = typename Builder::Pair;
    using Props = NodeProperties<typename Builder::TagValue>;

    // The events stay with the caller; builders may move scalar texts out.
    GrammarWalk(Builder& builder, std::span<YamlEvent> events) noexcept
        : b_(builder), events_(events), count_(static_cast<std::uint32_t>(events.size())) {}

    // Every document of the stream, in order; false when a fault stopped it.
    bool walk_stream() { return walk_until(count_); }

    // A stream read a few documents at a time: `events` replaces the list
    // (the events not yet walked come first), and walk_until goes on with
    // the documents before `limit`. A limit below the size is the index of
    // a document marker that follows whole documents; the walk stops there
    // and `cursor()` tells how many events it is done with (the marker
    // itself at most, when it closed a document).
    void continue_with(std::span<YamlEvent> events) noexcept {
        events_ = events;
        count_ = static_cast<std::uint32_t>(events.size());
        cursor_ = 0;
    }
    std::uint32_t cursor() const noexcept { return cursor_; }

    // Where the walk stands between two documents, to walk the documents
    // that follow again from there (a builder may need a second way of
    // building them).
    // A stream reads its documents one step each, and most declare no
    // handles: the table is copied only when it holds some.
    struct Checkpoint {
        std::uint32_t cursor;
        std::optional<TagHandles> handles;
    };
    Checkpoint checkpoint() const {
        if (handles_.empty()) return Checkpoint{cursor_, std::nullopt};
        return Checkpoint{cursor_, handles_};
    }
    void rewind(Checkpoint&& point) noexcept {
        cursor_ = point.cursor;
        depth_ = 0;
        if (point.handles) {
            handles_ = std::move(*point.handles);
        } else {
            clear_if_any(handles_);
        }
    }

    bool walk_until(std::uint32_t limit) {
        while (cursor_ < limit) {
            switch (events_[cursor_].kind) {
                case EventKind::StreamStart:
                case EventKind::StreamEnd: cursor_++; break;
                case EventKind::DocumentStart: {
                    cursor_++;
                    Node& root = b_.add_document(true);
                    WalkResult r = node(false, root);
                    if (r == WalkResult::Failed) return false;
                    // "---" alone is an empty document, placed where it ends.
                    if (r == WalkResult::Empty)
                        b_.empty_document(root, events_[cursor_ < count_ ? cursor_ : count_ - 1]);
                    if (!check_trailing_content()) return false;
                    const bool end_marker = at(EventKind::DocumentEnd);
                    b_.end_document(root, end_marker);
                    reset_document();
                    if (end_marker) cursor_++;
                    break;
                }
                case EventKind::DocumentEnd: cursor_++; break;
                case EventKind::Directive: {
                    // The scanner emits directives only where they may stand:
                    // at the start of the stream or after a "...".
                    const std::uint32_t first = cursor_;
                    if (auto fault = read_directive_run(events_, cursor_, handles_))
                        return b_.fail(fault->fault, fault->span, fault->detail);
                    b_.directives(std::span<const YamlEvent>(events_.data() + first, cursor_ - first));
                    break;
                }
                default: {
                    // A document without "---".
                    const std::uint32_t start = cursor_;
                    Node& root = b_.add_document(false);
                    WalkResult r = node(false, root);
                    if (r == WalkResult::Failed) return false;
                    if (r == WalkResult::Node) {
                        if (!check_trailing_content()) return false;
                        b_.end_document(root, at(EventKind::DocumentEnd));
                    } else {
                        b_.drop_document();
                    }
                    reset_document();
                    if (cursor_ == start) cursor_++;
                    break;
                }
            }
        }
        return true;
    }

private:
    bool at(EventKind kind) const noexcept { return cursor_ < count_ && events_[cursor_].kind == kind; }
    Span span_at(std::uint32_t index) const noexcept { return index < count_ ? events_[index].span : Span{}; }

    // After a document's root only the end of the stream, a document
    // marker or a directive may follow.
    bool check_trailing_content() {
        if (cursor_ >= count_) return true;
        switch (events_[cursor_].kind) {
            case EventKind::StreamEnd:
            case EventKind::DocumentStart:
            case EventKind::DocumentEnd:
            case EventKind::Directive: return true;
            default: return b_.fail(GrammarFault::TrailingContent, events_[cursor_].span, {});
        }
    }

    // Anchors and "%TAG" handles never carry over to the next document.
    void reset_document() {
        clear_if_any(handles_);
        b_.reset_document();
    }

    // One node at the cursor, with the nesting limit. The stack is consulted
    // every eighth level: a level costs a few hundred bytes at most.
    WalkResult node(bool allow_indentless, Node& out) {
        if (depth_ + 1 > kMaxNestingDepth) {
            b_.fail(GrammarFault::NestingTooDeep, span_at(cursor_), {});
            return WalkResult::Failed;
        }
        if (cursor_ < count_ && events_[cursor_].kind == EventKind::Scalar) {
            // The common case: a scalar without properties recurses no further.
            b_.scalar(events_[cursor_++], nullptr, out);
            return WalkResult::Node;
        }
        const std::uint32_t before = depth_++;
        WalkResult result;
        if (before % 8 == 0) {
            result = with_stack_guard([&] { return node_content(allow_indentless, out); });
        } else {
            result = node_content(allow_indentless, out);
        }
        depth_--;
        return result;
    }

    // A node whose absence the builder fills in (a key or a value).
    bool child(bool allow_indentless, Node& slot) {
        WalkResult r = node(allow_indentless, slot);
        if (r == WalkResult::Empty) b_.absent(slot);
        return r != WalkResult::Failed;
    }

    WalkResult node_content(bool allow_indentless, Node& out) {
        Props props;
        // Properties first: any number of tags (the last wins), one anchor.
        while (cursor_ < count_) {
            YamlEvent& ev = events_[cursor_];
            if (ev.kind == EventKind::Anchor) {
                if (props.anchor) {
                    b_.fail(GrammarFault::TwoAnchors, ev.span, {});
                    return WalkResult::Failed;
                }
                props.anchor = &ev;
            } else if (ev.kind == EventKind::Tag) {
                std::string_view handle = undeclared_tag_handle(handles_, ev.text.view());
                if (!handle.empty()) {
                    b_.fail(GrammarFault::UndefinedTagHandle, ev.span, handle);
                    return WalkResult::Failed;
                }
                b_.tag(props.tag_value, ev, handles_);
                props.tag = &ev;
            } else {
                break;
            }
            cursor_++;
        }
        if (cursor_ >= count_) return WalkResult::Empty;  // dangling properties are dropped

        YamlEvent& ev = events_[cursor_];
        switch (ev.kind) {
            case EventKind::MappingStart:
                cursor_++;
                if (!mapping(ev, props, out)) return WalkResult::Failed;
                break;
            case EventKind::SequenceStart:
                cursor_++;
                if (!sequence(ev, props, out)) return WalkResult::Failed;
                break;
            case EventKind::Scalar:
                cursor_++;
                b_.scalar(ev, &props, out);
                break;
            case EventKind::Alias:
                if (props.any()) {
                    b_.fail(GrammarFault::AliasWithProperties, ev.span, {});
                    return WalkResult::Failed;
                }
                cursor_++;
                return b_.alias(ev, out) ? WalkResult::Node : WalkResult::Failed;
            case EventKind::SequenceEntry:
                if (allow_indentless) {
                    if (!indentless_sequence(ev, props, out)) return WalkResult::Failed;
                    break;
                }
                [[fallthrough]];
            default:
                // Nothing starts a node here; the event is left for the caller.
                if (!props.any()) return WalkResult::Empty;
                b_.property_node(props, ev, out);
                break;
        }
        if (!props.any()) return WalkResult::Node;
        return b_.finish(props, out) ? WalkResult::Node : WalkResult::Failed;
    }

    // A block mapping's implicit key may not open a block collection.
    bool check_implicit_block_key() {
        for (std::uint32_t i = cursor_; i < count_; ++i) {
            const YamlEvent& ev = events_[i];
            if (ev.kind == EventKind::Anchor || ev.kind == EventKind::Tag) continue;
            bool block_start =
                (ev.kind == EventKind::MappingStart || ev.kind == EventKind::SequenceStart) && !ev.flow();
            if (block_start || ev.kind == EventKind::SequenceEntry)
                return b_.fail(GrammarFault::BlockCollectionKey, ev.span, {});
            return true;
        }
        return true;
    }

    // The node at the cursor comes after an indicator of a block mapping or
    // an indentless sequence at `column` ("?", ":" or "-" on `line`). When
    // it starts on a later line, it must stand right of that column: a
    // token at the mapping's own column begins the mapping's next entry,
    // a key whose ":" must follow on its line, so it can be neither this
    // value, nor this key's content, nor this item. Properties start the
    // node as its content does, and only a block sequence ("- ") may stand
    // at the column, as the indentless sequence of a key.
    bool check_node_indented(std::uint32_t column, std::uint32_t line) {
        for (std::uint32_t i = cursor_; i < count_; ++i) {
            const YamlEvent& ev = events_[i];
            const EventKind kind = ev.kind;
            const bool property = kind == EventKind::Anchor || kind == EventKind::Tag;
            if (!property && kind != EventKind::Scalar && kind != EventKind::Alias &&
                kind != EventKind::MappingStart && kind != EventKind::SequenceStart)
                return true;
            if (ev.span.line != line && ev.span.column <= column)
                return b_.fail(GrammarFault::ExpectedColon, ev.span, {});
            if (!property) return true;
        }
        return true;
    }

    // The value of an implicit block key cannot open a block collection on
    // the line of its ":" ("a: ? b", "a: : b"): that is the collection
    // "a: b: c" opens, refused alike whether or not a node came before it.
    // (After an explicit key's ":" a compact mapping may stand there.)
    bool check_value_off_key_line(std::uint32_t colon_line) {
        for (std::uint32_t i = cursor_; i < count_; ++i) {
            const YamlEvent& ev = events_[i];
            if (ev.kind == EventKind::Anchor || ev.kind == EventKind::Tag) continue;
            const bool block_start =
                (ev.kind == EventKind::MappingStart || ev.kind == EventKind::SequenceStart) && !ev.flow();
            if (block_start && ev.span.line == colon_line)
                return b_.fail(GrammarFault::BlockCollectionKey, ev.span, {});
            return true;
        }
        return true;
    }

    // The ":" at the cursor and the value after it, of a mapping at `column`.
    bool mapping_value(bool flow, bool implicit_key, std::uint32_t column, Node& slot) {
        const std::uint32_t colon_line = events_[cursor_++].span.line;
        if (!flow && !check_node_indented(column, colon_line)) return false;
        if (!flow && implicit_key && !check_value_off_key_line(colon_line)) return false;
        return child(true, slot);
    }

    // Called after the MappingStart has been stepped over.
    bool mapping(const YamlEvent& start, const Props& props, Node& out) {
        const bool flow = start.flow();
        const std::uint32_t column = start.span.column;
        auto pairs = b_.begin_mapping();
        while (cursor_ < count_) {
            const YamlEvent& ev = events_[cursor_];
            const EventKind kind = ev.kind;
            if (kind == EventKind::StreamEnd || kind == EventKind::DocumentStart || kind == EventKind::DocumentEnd)
                break;
            if (kind == EventKind::MappingEnd || kind == EventKind::BlockEnd) {
                cursor_++;
                break;
            }
            if (kind == EventKind::FlowEntry) {
                cursor_++;
                continue;
            }
            const Span key_span = ev.span;
            if (kind == EventKind::Key) {
                const bool explicit_key = ev.explicit_key();
                cursor_++;
                if (explicit_key && !flow && !check_node_indented(column, key_span.line)) return false;
                Pair& pair = b_.add_pair(pairs);
                // After "?" a "- " at the key's own indentation starts an
                // indentless sequence, exactly as after ":".
                if (!child(explicit_key, pair.key)) return false;
                // Only a ":" opens the value: a "? key" without one has
                // none, and what follows is the mapping's next entry. An
                // implicit key is one node right before its ":"; when more
                // follows it ("[k] :: "), that node lacks its ":".
                if (at(EventKind::Value)) {
                    if (!mapping_value(flow, !explicit_key, column, pair.value)) return false;
                } else if (!explicit_key) {
                    return b_.fail(GrammarFault::ExpectedColon, key_span, {});
                } else {
                    b_.absent(pair.value);
                }
                if (!b_.end_pair(pairs, pair, key_span, explicit_key)) return false;
                continue;
            }

            // An implicit key without a Key event. The scanner gives every
            // block key whose ":" follows on its line its Key event, so in a
            // block mapping only an empty key (": v") comes here with a
            // value: any entry that begins with content (a scalar, an alias,
            // a flow collection, a tag or an anchor, even alone on its line)
            // is a key that lacks its ":", never a key with a null value nor
            // the key of a ":" on a later line.
            const std::uint32_t first = cursor_;
            if (!flow && !check_implicit_block_key()) return false;
            Pair& pair = b_.add_pair(pairs);
            if (!child(false, pair.key)) return false;
            if (at(EventKind::Value) && (flow || cursor_ == first)) {
                // An empty key is implicit too: ": b: c" and ": - b" open
                // a collection on its line, refused as after "a:".
                if (!mapping_value(flow, true, column, pair.value)) return false;
            } else if (!flow) {
                return b_.fail(GrammarFault::ExpectedColon, key_span, {});
            } else {
                b_.absent(pair.value);
            }
            if (!b_.end_pair(pairs, pair, key_span, false)) return false;
            if (cursor_ <= first || cursor_ >= count_) break;
        }
        return b_.end_mapping(std::move(pairs), start, props, out);
    }

    // Called after the SequenceStart has been stepped over.
    bool sequence(const YamlEvent& start, const Props& props, Node& out) {
        const bool flow = start.flow();
        auto items = b_.begin_sequence();
        while (cursor_ < count_) {
            const YamlEvent& ev = events_[cursor_];
            const EventKind kind = ev.kind;
            if (kind == EventKind::SequenceEntry || kind == EventKind::FlowEntry) {
                const Span entry = ev.span;
                cursor_++;
                Node& item = b_.add_item(items);
                WalkResult r = sequence_item(flow, entry, kind == EventKind::SequenceEntry, item);
                if (r == WalkResult::Failed) return false;
                if (r == WalkResult::Empty) b_.drop_item(items);
                continue;
            }
            if (kind == EventKind::StreamEnd || kind == EventKind::DocumentStart || kind == EventKind::DocumentEnd)
                break;
            if (kind == EventKind::MappingEnd || kind == EventKind::SequenceEnd || kind == EventKind::BlockEnd) {
                cursor_++;
                break;
            }
            // The first item of a flow sequence. A block sequence holds only
            // "- " entries: a node after a whole item, indented past the
            // dashes, is no part of it ("- [a]\n  b: c").
            if (!flow) return b_.fail(GrammarFault::ContentAfterItem, ev.span, {});
            const std::uint32_t first = cursor_;
            Node& item = b_.add_item(items);
            WalkResult r = sequence_item(flow, ev.span, false, item);
            if (r == WalkResult::Failed) return false;
            if (r == WalkResult::Empty) {
                b_.drop_item(items);
                break;
            }
            if (cursor_ == first) break;
        }
        b_.end_sequence(std::move(items), start, props, out);
        return true;
    }

    // One item; `entry` is the span of the "-" or "," before it (or of the
    // item's first event), `after_dash` whether a "- " preceded it.
    WalkResult sequence_item(bool flow, Span entry, bool after_dash, Node& out) {
        const EventKind kind = cursor_ < count_ ? events_[cursor_].kind : EventKind::StreamEnd;
        if (flow && cursor_ < count_ && kind == EventKind::Key) {
            // "[a: 1]": a single-pair mapping.
            const Span key_span = events_[cursor_].span;
            const bool explicit_key = events_[cursor_].explicit_key();
            cursor_++;
            Node key;
            WalkResult r = node(false, key);
            if (r == WalkResult::Failed) return r;
            if (r == WalkResult::Empty) b_.empty_at(key, key_span);
            if (at(EventKind::Value)) cursor_++;
            return single_pair(std::move(key), key_span, &key_span, explicit_key, out);
        }
        if (flow && cursor_ < count_ && kind == EventKind::Value) {
            // "[: x]": the key is empty.
            const Span colon = events_[cursor_].span;
            cursor_++;
            Node key;
            b_.empty_at(key, colon);
            return single_pair(std::move(key), colon, &colon, false, out);
        }
        if (!flow && cursor_ < count_ &&
            (kind == EventKind::MappingEnd || kind == EventKind::SequenceEnd || kind == EventKind::BlockEnd ||
             kind == EventKind::SequenceEntry)) {
            b_.empty_at(out, entry);  // "- " with nothing after it
            return WalkResult::Node;
        }
        const Span key_span = span_at(cursor_);
        WalkResult r = node(false, out);
        if (r != WalkResult::Node) return r;
        if (!flow || !at(EventKind::Value)) {
            if (after_dash) b_.dash_item(out, entry);
            return WalkResult::Node;
        }
        // "[[a]: b]": the node is the key of a single-pair mapping.
        cursor_++;
        Node key = std::move(out);
        return single_pair(std::move(key), key_span, nullptr, false, out);
    }

    WalkResult single_pair(Node&& key, Span key_span, const Span* place, bool explicit_key, Node& out) {
        Node value;
        WalkResult r = node(false, value);
        if (r == WalkResult::Failed) return r;
        if (r == WalkResult::Empty) {
            if (place) {
                b_.empty_at(value, *place);
            } else {
                b_.empty_like(value, key);
            }
        }
        return b_.single_pair(std::move(key), std::move(value), key_span, place, explicit_key, out)
                   ? WalkResult::Node
                   : WalkResult::Failed;
    }

    // Called at the first SequenceEntry: "- " items at their parent key's
    // indentation, ended by the first event that is not an entry.
    bool indentless_sequence(const YamlEvent& first, const Props& props, Node& out) {
        auto items = b_.begin_sequence();
        while (at(EventKind::SequenceEntry)) {
            const Span dash = events_[cursor_].span;
            cursor_++;
            const EventKind next = cursor_ < count_ ? events_[cursor_].kind : EventKind::StreamEnd;
            if (cursor_ < count_ &&
                (next == EventKind::MappingEnd || next == EventKind::SequenceEnd || next == EventKind::BlockEnd ||
                 next == EventKind::Key || next == EventKind::SequenceEntry)) {
                b_.empty_at(b_.add_item(items), dash);
                continue;
            }
            // The dashes stand at their key's column, which an item on a
            // later line must pass.
            if (!check_node_indented(dash.column, dash.line)) return false;
            Node& item = b_.add_item(items);
            WalkResult r = node(false, item);
            if (r == WalkResult::Failed) return false;
            if (r == WalkResult::Empty) {
                b_.drop_item(items);
            } else {
                b_.dash_item(item, dash);
            }
        }
        b_.end_sequence(std::move(items), first, props, out);
        return true;
    }

    Builder& b_;
    std::span<YamlEvent> events_;
    std::uint32_t count_ = 0;
    std::uint32_t cursor_ = 0;
    std::uint32_t depth_ = 0;
    TagHandles handles_;
};

}  // namespace ostrel
