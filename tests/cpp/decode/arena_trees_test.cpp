// Decoded documents are arena trees: every list, box and rewritten text lives
// in the stream's arena, whatever the document used (aliases, merge keys,
// tags, folded and escaped scalars, big integers, timestamps). A heap part
// slipped into such a tree would never be freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "decode/decoder.hpp"

namespace ostrel {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Decodes `text` under every resolver mode, with timestamps, and checks each
// document; returns how many documents were checked.
int check_documents(const std::string& text, const std::string& name) {
    int checked = 0;
    for (ResolverMode mode : {ResolverMode::Yaml12Core, ResolverMode::Yaml11, ResolverMode::PyYamlCompat}) {
        DecodeOptions options;
        options.mode = mode;
        options.timestamps = true;
        auto decoded = decode_stream(text, options);
        if (!decoded) continue;
        for (const YamlValue& document : decoded->documents) {
            EXPECT_TRUE(value_tree_in_arena(document, *decoded->arena)) << name << " (mode " << int(mode) << ")";
            ++checked;
        }
        // Moving the stream keeps its documents valid: the arena stays put.
        DecodedStream moved = std::move(*decoded);
        for (const YamlValue& document : moved.documents) EXPECT_TRUE(value_tree_in_arena(document, *moved.arena));
    }
    return checked;
}

TEST(ArenaTrees, EveryKindOfNodeLivesInTheStreamsArena) {
    const char* cases[] = {
        "base: &b {a: 1, b: [x, y]}\nx:\n  <<: *b\n  c: 3\ny: *b\nz: [*b, *b]\n",
        "<<: [{a: 1}, 5, ~]\n'<<': q\n<<: [6, 7]\n",
        "!!merge x: {a: 1}\n",
        "t: !custom {k: !other [1, 2]}\n? !k [a]\n: v\n",
        "folded: >\n  one\n  two\n\nplain: a\n  b\n\n  c\nquoted: \"esc\\t\\u00e9\\\n  more\"\nsingle: 'it''s'\n",
        "big: 123456789012345678901234567890\nhex: 0x1234567890abcdef1234567890\n",
        "when: 2001-12-14 21:59:43.10 -5\nday: 2002-12-14\n",
        "%TAG !e! tag:example.com,2000:\n--- !e!thing &a [*a]\n",
        "--- &x {a: &y [1]}\n--- {b: 2}\n...\n--- [<<]\n",
    };
    for (const char* text : cases) check_documents(text, text);
}

TEST(ArenaTrees, ConformanceSuiteAndCorpus) {
    std::vector<fs::path> files;
    const fs::path suite = fs::path(OSTREL_SHARED_DIR) / "testdata" / "yaml-test-suite";
    if (fs::exists(suite)) {
        for (const auto& entry : fs::recursive_directory_iterator(suite))
            if (entry.is_regular_file() && entry.path().filename() == "in.yaml") files.push_back(entry.path());
    }
    const fs::path corpus = fs::path(OSTREL_SHARED_DIR) / "bench-data";
    if (fs::exists(corpus)) {
        for (const auto& entry : fs::directory_iterator(corpus)) {
            auto ext = entry.path().extension();
            if (ext == ".yaml" || ext == ".yml" || ext == ".json") files.push_back(entry.path());
        }
    }
    if (files.empty()) GTEST_SKIP() << "no test suite or corpus";
    std::sort(files.begin(), files.end());
    int checked = 0;
    for (const fs::path& file : files) checked += check_documents(read_file(file), file.string());
    EXPECT_GT(checked, 300);
}

}  // namespace
}  // namespace ostrel
