// `pattern` and `patternProperties`: regular expressions compiled with RE2
// (default limits, errors not logged) and matched anywhere in the subject.
//
// RE2 guarantees time linear in the subject, so a hostile pattern cannot
// hang a load; in exchange it refuses look-around and back-references, and
// such patterns are reported as invalid.
//
// One validation compiles each distinct pattern text once: the cache lives
// as long as the validation.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "common/hash.hpp"

namespace re2 {
class RE2;
}

namespace ostrel {

// The compiled pattern, or the finding "schema has an invalid regex pattern
// /{}/" (RE2's own error text is dropped).
std::expected<std::unique_ptr<re2::RE2>, std::string> compile_schema_pattern(std::string_view pattern);

class PatternCache {
public:
    PatternCache();
    PatternCache(const PatternCache&) = delete;
    PatternCache& operator=(const PatternCache&) = delete;
    ~PatternCache();

    // The compiled pattern, or null when it does not compile.
    const re2::RE2* compile(std::string_view pattern);

private:
    SeededMap<std::string, std::unique_ptr<re2::RE2>> compiled_;
};

// Whether the pattern matches anywhere in `text`.
bool pattern_matches(const re2::RE2& pattern, std::string_view text);

}  // namespace ostrel
