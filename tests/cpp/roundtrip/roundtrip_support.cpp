/*
 * Builds the fixtures the round-trip tests share. load_payload composes a text into a
 * DocumentPayload, mark_roots flags the payload and each root as edited so that rendering re-emits
 * the trees instead of returning the text, and reemit chains both through render_documents.
 * plain_values reads the same text with the plain decoder and renders each document, giving a
 * string to compare against. corpus_files and read_file gather the inputs for corpus-wide runs.
 */
#include "roundtrip_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "decode/decoder.hpp"
#include "nodes/composer.hpp"
#include "roundtrip/roundtrip_writer.hpp"
#include "value/debug_render.hpp"

namespace ostrel::testing {

namespace fs = std::filesystem;

DocumentPayload load_payload(std::string_view text, NullStyle null_style) {
    DocumentPayload payload;
    // The payload owns a heap copy of the text, and parsing runs over that copy, not over the
    // caller's view.
    payload.text = std::make_unique<const std::string>(text);
    auto roots = parse_roundtrip_documents(*payload.text);
    // On a parse failure the test is marked failed, but a payload with no documents is still
    // returned so the caller can go on.
    EXPECT_TRUE(roots.has_value()) << (roots ? "" : roots.error().message) << "\ntext: " << text;
    if (roots) payload.documents = std::move(*roots);
    // With source set and nothing marked, rendering gives back this text unchanged.
    payload.source = true;
    payload.null_style = null_style;
    return payload;
}

void mark_roots(DocumentPayload& payload) {
    payload.edited = true;
    for (YamlNode& root : payload.documents) root.comments.modified = true;
}

std::string reemit(std::string_view text, NullStyle null_style) {
    DocumentPayload payload = load_payload(text, null_style);
    mark_roots(payload);
    return render_documents(payload).str();
}

std::string plain_values(std::string_view text, ResolverMode mode) {
    auto decoded = decode_stream(text, DecodeOptions{.mode = mode});
    if (!decoded) {
        // A decode error becomes one comparable line, e.g. "ERROR <message> @3:5", so a failure
        // still compares as a value.
        return "ERROR " + decoded.error().message + " @" + std::to_string(decoded.error().span.line) + ":" +
               std::to_string(decoded.error().span.column);
    }
    std::string out;
    for (const YamlValue& document : decoded->documents) {
        out += debug_render(document);
        out += '\n';
    }
    return out;
}

std::vector<fs::path> corpus_files() {
    const fs::path shared(OSTREL_SHARED_DIR);
    std::vector<fs::path> files;
    if (fs::exists(shared / "bench-data")) {
        for (const auto& entry : fs::directory_iterator(shared / "bench-data")) {
            // Everything in bench-data except Markdown files counts as a corpus input.
            if (entry.path().extension() != ".md") files.push_back(entry.path());
        }
    }
    const fs::path suite = shared / "testdata" / "yaml-test-suite";
    if (fs::exists(suite)) {
        for (const auto& entry : fs::recursive_directory_iterator(suite)) {
            // Only suite cases without an "error" file are taken, so every input is one the loader
            // must accept.
            if (entry.path().filename() == "in.yaml" && !fs::exists(entry.path().parent_path() / "error")) {
                files.push_back(entry.path());
            }
        }
    }
    // Directory iteration order is unspecified, so sorting keeps runs and failure reports in a
    // stable order.
    std::sort(files.begin(), files.end());
    return files;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    // Binary mode keeps line endings as they are; a file that cannot be opened yields an empty
    // string.
    data << in.rdbuf();
    return data.str();
}

}  // namespace ostrel::testing
