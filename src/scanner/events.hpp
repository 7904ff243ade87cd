// The vocabulary the whole reading side shares: scalar styles,
// the flat event record and the scanner's error record.
//
// Events are fixed-size records kept in one vector. A Scalar event's text
// borrows the input wherever the scalar needed no rewriting, so an event list
// must never outlive the text it was scanned from.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "common/span.hpp"
#include "common/text.hpp"

namespace ostrel {

enum class ScalarStyle : std::uint8_t {
    Plain = 0,
    SingleQuoted = 1,
    DoubleQuoted = 2,
    Literal = 3,
    Folded = 4,
};

enum class EventKind : std::uint8_t {
    StreamStart,
    StreamEnd,
    DocumentStart,
    DocumentEnd,
    MappingStart,  // flag = flow
    MappingEnd,
    SequenceStart,  // flag = flow
    SequenceEnd,
    BlockEnd,
    Key,  // flag = explicit
    Value,
    SequenceEntry,
    FlowEntry,
    Scalar,     // text, style
    Anchor,     // text = name (owned)
    Alias,      // text = name (owned)
    Tag,        // text = tag exactly as written (owned)
    Directive,  // text = the line after "%" (owned)
};

// Laid out so that the record takes 40 bytes (the text's padding leaves no
// hole): a load writes and reads one per token, so its size is memory
// traffic.
struct YamlEvent {
    YamlEvent() noexcept = default;
    YamlEvent(EventKind kind_, bool flag_, ScalarStyle style_, Text&& text_, Span span_, std::uint32_t end_) noexcept
        : text(std::move(text_)), span(span_), end(end_), kind(kind_), flag(flag_), style(style_) {}

    Text text;
    Span span;
    // Byte offset just past the event's source; see the scanner for the
    // per-scalar-style rules. Equal to span.offset for non-scalar events.
    std::uint32_t end = 0;
    EventKind kind = EventKind::StreamStart;
    // `flow` for MappingStart/SequenceStart, `explicit` for Key.
    bool flag = false;
    ScalarStyle style = ScalarStyle::Plain;

    bool flow() const noexcept { return flag; }
    bool explicit_key() const noexcept { return flag; }
};

struct ScanError {
    std::string message;
    Span span;
};

}  // namespace ostrel
