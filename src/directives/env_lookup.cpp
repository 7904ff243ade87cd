/*
 * Reads variables for !env_var, directly or from a one-pass snapshot of environ, and turns a
 * directive's text into a name and a value: a set variable wins, then the words after the name,
 * then nothing.
 */
#include "directives/env_lookup.hpp"

#include <cstdlib>
#include <memory>
#include <vector>

#include "common/hash.hpp"
#include "common/unicode_words.hpp"
#include "directives/utf8_text.hpp"

extern char** environ;

namespace ostrel {

std::optional<std::string> read_process_env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

EnvReader environment_snapshot_reader() {
    // Shared by every copy of the reader, so the table is built only once, lazily, at the first
    // lookup.
    auto table = std::make_shared<std::optional<SeededMap<std::string, std::string>>>();
    return [table](const std::string& name) -> std::optional<std::string> {
        if (!*table) {
            auto& entries = table->emplace();
            for (char** entry = environ; entry && *entry; ++entry) {
                std::string_view text(*entry);
                const std::size_t equals = text.find('=');
                // An entry with no "=" is skipped; try_emplace keeps the first entry of a repeated
                // name.
                if (equals == std::string_view::npos) continue;
                entries.try_emplace(std::string(text.substr(0, equals)), text.substr(equals + 1));
            }
        }
        auto found = (*table)->find(name);
        if (found == (*table)->end()) return std::nullopt;
        return found->second;
    };
}

EnvVarValue evaluate_env_var_text(std::string_view text, const EnvReader& read) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    for (;;) {
        std::string_view word = next_word(text, pos);
        if (word.empty()) break;
        words.push_back(word);
    }
    EnvVarValue result;
    // A blank text has no name and gives the empty string, without any lookup.
    if (words.empty()) {
        result.value.emplace();
        return result;
    }
    result.name = std::string(words.front());
    if (result.name.find_first_of(std::string_view("\0=", 2)) == std::string::npos) {
        std::optional<std::string> value = read(result.name);
        if (value && is_valid_utf8(*value)) {
            result.value = std::move(value);
            return result;
        }
    }
    // For the text "PORT 80 x" with PORT unset, the value is "80 x": each gap between words
    // becomes one space. A lone name leaves value empty.
    if (words.size() > 1) {
        std::string joined;
        for (std::size_t i = 1; i < words.size(); ++i) {
            if (i > 1) joined += ' ';
            joined += words[i];
        }
        result.value = std::move(joined);
    }
    return result;
}

}  // namespace ostrel
