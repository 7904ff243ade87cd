#include "schema/schema_pattern.hpp"

#include <re2/re2.h>

#include "common/fill_message.hpp"
#include "schema/schema_messages.hpp"

namespace ostrel {

std::expected<std::unique_ptr<re2::RE2>, std::string> compile_schema_pattern(std::string_view pattern) {
    RE2::Options options;
    options.set_log_errors(false);
    auto re = std::make_unique<re2::RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
    if (!re->ok()) return std::unexpected(fill_message(schema_messages::kInvalidPattern, {pattern}));
    return re;
}

PatternCache::PatternCache() = default;
PatternCache::~PatternCache() = default;

const re2::RE2* PatternCache::compile(std::string_view pattern) {
    auto found = compiled_.find(pattern);
    if (found == compiled_.end()) {
        auto re = compile_schema_pattern(pattern);
        found = compiled_.emplace(std::string(pattern), re ? std::move(*re) : nullptr).first;
    }
    return found->second.get();
}

bool pattern_matches(const re2::RE2& pattern, std::string_view text) {
    return re2::RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), pattern);
}

}  // namespace ostrel
