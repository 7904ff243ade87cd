// Scanning plus decoding into plain value trees, next to libyaml's document
// loader (yaml_parser_load until it returns an empty document) over the same
// bytes. Both sides build a complete tree for every document of the stream
// and free it, so the ratio compares the two loaders like for like.
#include <benchmark/benchmark.h>
#include <yaml.h>

#include <string>

#include "corpus.hpp"
#include "decode/decoder.hpp"

namespace {

void ostrel_decode(benchmark::State& state, const std::string& name) {
    const std::string text = ostrel_bench::read_corpus(name);
    if (text.empty()) {
        state.SkipWithError("corpus file missing");
        return;
    }
    std::size_t documents = 0;
    for (auto _ : state) {
        auto decoded = ostrel::decode_stream(text, ostrel::DecodeOptions{});
        if (!decoded) {
            state.SkipWithError(decoded.error().message.c_str());
            return;
        }
        documents = decoded->documents.size();
        benchmark::DoNotOptimize(decoded->documents.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["documents"] = static_cast<double>(documents);
}

void libyaml_load(benchmark::State& state, const std::string& name) {
    const std::string text = ostrel_bench::read_corpus(name);
    if (text.empty()) {
        state.SkipWithError("corpus file missing");
        return;
    }
    std::size_t documents = 0;
    for (auto _ : state) {
        yaml_parser_t parser;
        yaml_parser_initialize(&parser);
        yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
        documents = 0;
        for (;;) {
            yaml_document_t document;
            if (!yaml_parser_load(&parser, &document)) {
                state.SkipWithError(parser.problem ? parser.problem : "libyaml failed");
                break;
            }
            bool empty = yaml_document_get_root_node(&document) == nullptr;
            yaml_document_delete(&document);
            if (empty) break;
            ++documents;
        }
        yaml_parser_delete(&parser);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["documents"] = static_cast<double>(documents);
}

const bool registered = [] {
    for (const char* file : ostrel_bench::kCorpusFiles) {
        std::string name = file;
        benchmark::RegisterBenchmark(("decode/ostrel/" + name).c_str(), ostrel_decode, name)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("decode/libyaml/" + name).c_str(), libyaml_load, name)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
