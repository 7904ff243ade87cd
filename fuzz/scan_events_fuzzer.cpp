// Scanner: any text gives either an event list or a positioned error, and
// never a read outside the text. Its callers only pass valid UTF-8, but the
// bytes are given unfiltered: a truncated sequence at the end of the text
// must not make the scanner step past it either. Comment recording is switched by the
// input's length so both paths are exercised on the same corpus.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "scanner/scanner.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ostrel::Scanner scanner = ostrel::new_scanner(text, 0, size % 2 == 1);
    auto events = ostrel::scan_events(scanner);
    if (!events) {
        ostrel::fuzz::check(events.error().span.offset <= size, "scan error position past the end of the text");
        return 0;
    }
    using ostrel::EventKind;
    ostrel::fuzz::check(events->size() >= 2, "an event list holds at least StreamStart and StreamEnd");
    ostrel::fuzz::check(events->front().kind == EventKind::StreamStart, "the first event is StreamStart");
    ostrel::fuzz::check(events->back().kind == EventKind::StreamEnd, "the last event is StreamEnd");
    // Flow collections close in order with their own kind of bracket.
    std::vector<EventKind> flow_open;
    for (const auto& event : *events) {
        ostrel::fuzz::check(event.span.offset <= size && event.end <= size, "event position past the end of the text");
        if ((event.kind == EventKind::MappingStart || event.kind == EventKind::SequenceStart) && event.flow()) {
            flow_open.push_back(event.kind == EventKind::MappingStart ? EventKind::MappingEnd : EventKind::SequenceEnd);
        }
        if (event.kind == EventKind::MappingEnd || event.kind == EventKind::SequenceEnd) {
            ostrel::fuzz::check(!flow_open.empty() && flow_open.back() == event.kind,
                                "a flow collection closes that was not the innermost one open");
            flow_open.pop_back();
        }
        // Borrowed scalar text must be a slice of the input.
        if (event.kind == EventKind::Scalar && !event.text.owned() && !event.text.empty()) {
            const char* p = event.text.data();
            ostrel::fuzz::check(p >= text.data() && p + event.text.size() <= text.data() + size,
                                "a borrowed scalar points outside the text");
        }
    }
    ostrel::fuzz::check(flow_open.empty(), "a flow collection is left open at the end");
    for (const auto& comment : scanner.take_comments()) {
        ostrel::fuzz::check(comment.span.offset < size, "comment position past the end of the text");
    }
    return 0;
}
