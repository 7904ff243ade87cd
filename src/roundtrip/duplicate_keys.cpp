/*
 * Finds repeated mapping keys in node trees with one recursive walk shared by the error and
 * warning entry points. Each caller passes a report callback that records a duplicate and says
 * whether the walk stops. Keys compare by their canonical text under the resolver mode, merge keys
 * are skipped, and names of keys within a secret are masked before they reach a message.
 */
#include "roundtrip/duplicate_keys.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "common/fill_message.hpp"
#include "common/hash.hpp"
#include "common/stack_guard.hpp"
#include "decode/messages.hpp"
#include "roundtrip/key_text.hpp"

namespace ostrel {

namespace {

bool holds_secret(const YamlNode& node) noexcept { return node.source && node.source->holds_secret(); }

// Walks a tree; `report` is called for each duplicate key with the text
// that names it, and says whether to stop there. Messages reach logs: a key
// that is, or lies inside, a secret's value is named "<secret>".
template <class Report>
bool walk_duplicates(const YamlNode& node, bool in_secret, ResolverMode mode, Report& report) {
    return with_stack_guard([&]() -> bool {
        // Once inside a secret, every deeper level inherits the flag, so nested keys are masked
        // too.
        const bool secret = in_secret || holds_secret(node);
        if (node.is(NodeType::Sequence)) {
            for (const YamlNode& item : node.items()) {
                if (walk_duplicates(item, secret, mode, report)) return true;
            }
        } else if (node.is(NodeType::Mapping)) {
            // A fresh set per mapping: the same key in two different mappings is no duplicate.
            SeededSet<std::string> seen;
            seen.reserve(node.pairs().size());
            for (const NodePair& pair : node.pairs()) {
                // insert's second is false when that canonical text was already seen; with keys a,
                // b, a only the third pair reports, so n equal keys give n-1 reports.
                if (!is_merge_key_text(pair.key, mode) && !seen.insert(canonical_key_text(pair.key, mode)).second) {
                    const std::string name = secret || holds_secret(pair.key)
                                                 ? std::string(decode_messages::kSecretKey)
                                                 : key_display_text(pair.key);
                    if (report(pair.key, name)) return true;
                }
                // Keys are searched as well, since a key may itself be a collection holding a
                // mapping.
                if (walk_duplicates(pair.key, secret, mode, report)) return true;
                if (walk_duplicates(pair.value, secret, mode, report)) return true;
            }
        }
        return false;
    });
}

std::string one_based(std::uint32_t value) { return std::to_string(static_cast<std::uint64_t>(value) + 1); }

}  // namespace

std::expected<void, DuplicateKeyError> find_duplicate_key(const YamlNode& root, ResolverMode mode) {
    std::optional<DuplicateKeyError> found;
    auto report = [&](const YamlNode& key, std::string_view name) {
        found = DuplicateKeyError{fill_message(decode_messages::kDuplicateKeyError, {name}), key.span};
        // Returning true stops the walk, so `found` holds only the first duplicate.
        return true;
    };
    walk_duplicates(root, false, mode, report);
    if (found) return std::unexpected(std::move(*found));
    return {};
}

std::expected<void, DuplicateKeyError> first_duplicate_key_error(std::span<const YamlNode> roots, ResolverMode mode) {
    for (const YamlNode& root : roots) {
        // The first failing document ends the search; later documents are not walked.
        if (auto checked = find_duplicate_key(root, mode); !checked) return checked;
    }
    return {};
}

std::vector<std::string> collect_duplicate_key_warnings(std::span<const YamlNode> roots, ResolverMode mode) {
    std::vector<std::string> warnings;
    auto report = [&](const YamlNode& key, std::string_view name) {
        warnings.push_back(fill_message(decode_messages::kDuplicateKeyWarning,
                                        {name, one_based(key.span.line), one_based(key.span.column)}));
        // Returning false keeps the walk going, giving one warning per repeat.
        return false;
    };
    for (const YamlNode& root : roots) walk_duplicates(root, false, mode, report);
    return warnings;
}

}  // namespace ostrel
