// `pattern` and `patternProperties`: regular expressions compiled with RE2
// (default limits, errors not logged) and matched anywhere in the subject.
//
// RE2 guarantees time linear in the subject, so a hostile pattern cannot
// hang a load; in exchange it refuses look-around and back-references, and
// such patterns are reported as invalid.
//
// Compiling costs far more than matching a short value, and an application
// validates against the same schema again and again: compiled patterns are
// therefore kept for reuse by later validations, in one small process-wide
// table (kSharedPatterns entries of at most kSharedPatternBytes of text, in
// common/limits.hpp; full, it is emptied and starts again). A compiled RE2
// is immutable and safe to match from several threads; what it keeps between
// matches (its DFA states) stays within RE2's default memory budget per
// pattern. Within one validation each distinct pattern text is looked up
// once.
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

// The patterns of one validation.
class PatternCache {
public:
    PatternCache();
    PatternCache(const PatternCache&) = delete;
    PatternCache& operator=(const PatternCache&) = delete;
    ~PatternCache();

    // The compiled pattern, or null when it does not compile.
    const re2::RE2* compile(std::string_view pattern);

private:
    SeededMap<std::string, std::shared_ptr<const re2::RE2>> compiled_;
};

// Whether the pattern matches anywhere in `text`.
bool pattern_matches(const re2::RE2& pattern, std::string_view text);

}  // namespace ostrel
