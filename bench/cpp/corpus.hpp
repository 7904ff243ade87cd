// Reading the benchmark corpus (the shared bench-data folder, whose path the
// build passes in as OSTREL_BENCH_DATA_DIR).
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace ostrel_bench {

// The whole file `name` of the corpus, or an empty string when it is missing.
inline std::string read_corpus(const std::string& name) {
    std::ifstream in(std::string(OSTREL_BENCH_DATA_DIR) + "/" + name, std::ios::binary);
    if (!in) return {};
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// The corpus files every reading benchmark runs over.
inline constexpr const char* kCorpusFiles[] = {
    "k8s-examples.yaml",
    "stripe-fixtures3.yaml",
    "compose-files.yaml",
    "appveyor.yml",
    "travis.yml",
    "scalar_block_literal_multiline.yml",
    "scalar_dquot_multiline.yml",
    "scalar_plain_multiline.yml",
    "style_maps_blck_outer1000_inner100.yml",
    "style_maps_flow_outer1000_inner100.yml",
    "style_seqs_flow_outer1000_inner100.yml",
};

}  // namespace ostrel_bench
