// The yaml-test-suite event format, written from a text through the same
// grammar walk as the decoders, so conformance can be checked event by event
// (anchors, tags, styles and document markers included):
//
//     +STR
//     +DOC ---
//     +MAP {} &a <tag:yaml.org,2002:map>
//     =VAL :key
//     =VAL 'quoted
//     =ALI *a
//     -MAP
//     -DOC ...
//     -STR
//
// Tags are written expanded through "%TAG" handles ("<!local>" for a local
// tag); scalar texts escape "\", NUL, backspace, LF, CR and tab. Fails where
// the plain decoder fails on the text's structure (the same scanner and
// grammar faults, and unknown aliases).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "decode/load_error.hpp"

namespace ostrel {

std::expected<std::string, LoadError> write_test_events(std::string_view text);

}  // namespace ostrel
