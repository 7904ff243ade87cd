// Scanning into the flat event list, next to libyaml's event parser
// (yaml_parser_parse until the stream ends) over the same bytes. Both sides
// produce every event of the stream and free it, so the ratio compares the
// two readers' event throughput.
#include <benchmark/benchmark.h>
#include <yaml.h>

#include <string>

#include "corpus.hpp"
#include "scanner/scanner.hpp"

namespace {

void ostrel_scan(benchmark::State& state, const std::string& name) {
    const std::string text = ostrel_bench::read_corpus(name);
    if (text.empty()) {
        state.SkipWithError("corpus file missing");
        return;
    }
    std::size_t events = 0;
    for (auto _ : state) {
        ostrel::Scanner scanner = ostrel::new_scanner(text);
        auto result = ostrel::scan_events(scanner);
        if (!result) {
            state.SkipWithError(result.error().message.c_str());
            return;
        }
        events = result->size();
        benchmark::DoNotOptimize(result->data());
        // As a load does: the list's storage serves the next scan.
        ostrel::recycle_event_list(std::move(*result));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["events"] = static_cast<double>(events);
}

void libyaml_parse(benchmark::State& state, const std::string& name) {
    const std::string text = ostrel_bench::read_corpus(name);
    if (text.empty()) {
        state.SkipWithError("corpus file missing");
        return;
    }
    std::size_t events = 0;
    for (auto _ : state) {
        yaml_parser_t parser;
        yaml_parser_initialize(&parser);
        yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
        events = 0;
        for (;;) {
            yaml_event_t event;
            if (!yaml_parser_parse(&parser, &event)) {
                state.SkipWithError(parser.problem ? parser.problem : "libyaml failed");
                break;
            }
            bool done = event.type == YAML_STREAM_END_EVENT;
            yaml_event_delete(&event);
            ++events;
            if (done) break;
        }
        yaml_parser_delete(&parser);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["events"] = static_cast<double>(events);
}

const bool registered = [] {
    for (const char* file : ostrel_bench::kCorpusFiles) {
        std::string name = file;
        benchmark::RegisterBenchmark(("scan/ostrel/" + name).c_str(), ostrel_scan, name)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("scan/libyaml/" + name).c_str(), libyaml_parse, name)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
