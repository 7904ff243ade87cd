#include "roundtrip/duplicate_keys.hpp"

#include <optional>

#include "common/fill_message.hpp"
#include "common/hash.hpp"
#include "common/stack_guard.hpp"
#include "decode/messages.hpp"
#include "roundtrip/key_text.hpp"

namespace ostrel {

namespace {

// Walks a tree; `report` is called for each duplicate key and says whether
// to stop there.
template <class Report>
bool walk_duplicates(const YamlNode& node, ResolverMode mode, Report& report) {
    return with_stack_guard([&]() -> bool {
        if (node.is(NodeType::Sequence)) {
            for (const YamlNode& item : node.items()) {
                if (walk_duplicates(item, mode, report)) return true;
            }
        } else if (node.is(NodeType::Mapping)) {
            SeededSet<std::string> seen;
            seen.reserve(node.pairs().size());
            for (const NodePair& pair : node.pairs()) {
                if (!is_merge_key_text(pair.key, mode) && !seen.insert(canonical_key_text(pair.key, mode)).second) {
                    if (report(pair.key)) return true;
                }
                if (walk_duplicates(pair.key, mode, report)) return true;
                if (walk_duplicates(pair.value, mode, report)) return true;
            }
        }
        return false;
    });
}

std::string one_based(std::uint32_t value) { return std::to_string(static_cast<std::uint64_t>(value) + 1); }

}  // namespace

std::expected<void, DuplicateKeyError> find_duplicate_key(const YamlNode& root, ResolverMode mode) {
    std::optional<DuplicateKeyError> found;
    auto report = [&](const YamlNode& key) {
        found = DuplicateKeyError{fill_message(decode_messages::kDuplicateKeyError, {key_display_text(key)}), key.span};
        return true;
    };
    walk_duplicates(root, mode, report);
    if (found) return std::unexpected(std::move(*found));
    return {};
}

std::expected<void, DuplicateKeyError> first_duplicate_key_error(std::span<const YamlNode> roots, ResolverMode mode) {
    for (const YamlNode& root : roots) {
        if (auto checked = find_duplicate_key(root, mode); !checked) return checked;
    }
    return {};
}

std::vector<std::string> collect_duplicate_key_warnings(std::span<const YamlNode> roots, ResolverMode mode) {
    std::vector<std::string> warnings;
    auto report = [&](const YamlNode& key) {
        warnings.push_back(fill_message(decode_messages::kDuplicateKeyWarning,
                                        {key_display_text(key), one_based(key.span.line), one_based(key.span.column)}));
        return false;
    };
    for (const YamlNode& root : roots) walk_duplicates(root, mode, report);
    return warnings;
}

}  // namespace ostrel
