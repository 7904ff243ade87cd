// Helpers of the round-trip tests: load a text into a document payload the
// way loads(..., OPT_ROUND_TRIP) does, write it back, read texts the way
// plain loads_all does, and find the corpus.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "encode/emit_options.hpp"
#include "roundtrip/document_payload.hpp"

namespace ostrel::testing {

// A payload over a copy of `text`; fails the test when it does not compose.
DocumentPayload load_payload(std::string_view text, NullStyle null_style = NullStyle::Empty);

// Marks every root modified, so that the stream is re-emitted.
void mark_roots(DocumentPayload& payload);

// The re-emitted text of `text` (every root marked modified).
std::string reemit(std::string_view text, NullStyle null_style = NullStyle::Empty);

// The plain decoder's reading of a text, one debug rendering per document,
// or "ERROR <message> @line:column".
std::string plain_values(std::string_view text, ResolverMode mode = ResolverMode::Yaml12Core);

// Every benchmark file and every valid yaml-test-suite input (no `error`
// file), sorted; empty when ../shared is absent.
std::vector<std::filesystem::path> corpus_files();

std::string read_file(const std::filesystem::path& path);

}  // namespace ostrel::testing
