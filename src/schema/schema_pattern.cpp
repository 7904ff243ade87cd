/*
 * Compiles schema regular expressions with RE2 and caches them at two levels. PatternCache belongs
 * to one validation and calls compile_shared only on the first use of each pattern text.
 * compile_shared consults a process-wide SharedPatterns table guarded by a mutex and compiles on a
 * miss; texts that fail to compile are recorded too, as null. Both levels hold shared_ptr, so
 * emptying the shared table never frees a pattern that a running validation still holds.
 */
#include "schema/schema_pattern.hpp"

#include <re2/re2.h>

#include <mutex>

#include "common/fill_message.hpp"
#include "common/limits.hpp"
#include "schema/schema_messages.hpp"

namespace ostrel {

namespace {

// Patterns compiled by earlier validations (null: the text does not compile).
class SharedPatterns {
public:
    // found tells a cached failure (a null pointer) apart from a text that has no entry.
    std::shared_ptr<const re2::RE2> find(std::string_view pattern, bool& found) {
        const std::lock_guard lock(mutex_);
        auto it = compiled_.find(pattern);
        found = it != compiled_.end();
        return found ? it->second : nullptr;
    }

    void add(std::string_view pattern, std::shared_ptr<const re2::RE2> compiled) {
        // A pattern over this size is still compiled and returned, but it is not kept in the
        // shared table.
        if (pattern.size() > kSharedPatternBytes) return;
        const std::lock_guard lock(mutex_);
        // When the table is full, all entries are dropped at once; no single entry is evicted.
        if (compiled_.size() >= kSharedPatterns) compiled_.clear();
        compiled_.emplace(std::string(pattern), std::move(compiled));
    }

private:
    std::mutex mutex_;
    SeededMap<std::string, std::shared_ptr<const re2::RE2>> compiled_;
};

SharedPatterns& shared_patterns() {
    // Never destroyed: validations may still run while the process exits.
    static SharedPatterns* const patterns = new SharedPatterns;
    return *patterns;
}

std::shared_ptr<const re2::RE2> compile_shared(std::string_view pattern) {
    bool found = false;
    std::shared_ptr<const re2::RE2> compiled = shared_patterns().find(pattern, found);
    if (found) return compiled;
    if (auto re = compile_schema_pattern(pattern)) compiled = std::move(*re);
    shared_patterns().add(pattern, compiled);
    return compiled;
}

}  // namespace

std::expected<std::unique_ptr<re2::RE2>, std::string> compile_schema_pattern(std::string_view pattern) {
    RE2::Options options;
    // With error logging off, a bad pattern is reported only through the returned message.
    options.set_log_errors(false);
    auto re = std::make_unique<re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
    if (!re->ok()) return std::unexpected(fill_message(schema_messages::kInvalidPattern, {pattern}));
    return re;
}

PatternCache::PatternCache() = default;
PatternCache::~PatternCache() = default;

const re2::RE2* PatternCache::compile(std::string_view pattern) {
    auto found = compiled_.find(pattern);
    if (found == compiled_.end()) found = compiled_.emplace(std::string(pattern), compile_shared(pattern)).first;
    return found->second.get();
}

bool pattern_matches(const re2::RE2& pattern, std::string_view text) {
    // PartialMatch is unanchored: "b" matches "abc" unless the pattern has its own anchors.
    return re2::RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), pattern);
}

}  // namespace ostrel
