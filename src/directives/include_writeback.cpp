#include "directives/include_writeback.hpp"

#include <unordered_map>
#include <utility>

#include "common/fill_message.hpp"
#include "directives/messages.hpp"
#include "common/path_bytes.hpp"

namespace ostrel {

std::expected<std::vector<IncludeWrite>, IncludeError> merge_include_texts(std::vector<IncludeText>&& records,
                                                                           const FileTable& files) {
    std::vector<IncludeWrite> writes;
    std::unordered_map<std::string, std::size_t> by_path;  // path_key to index in `writes`
    for (IncludeText& record : records) {
        if (record.file_id >= files.size()) continue;
        const std::string& path = files.paths[record.file_id];
        auto [at, inserted] = by_path.try_emplace(path_key(path), writes.size());
        if (inserted) {
            const bool changed = record.file_id >= files.sources.size() || files.sources[record.file_id] != record.text;
            writes.push_back(IncludeWrite{path, std::move(record.text), changed});
            continue;
        }
        if (writes[at->second].text == record.text) continue;
        return std::unexpected(make_include_error(IncludeErrorKind::InvalidDirective,
                                                  fill_message(directive_messages::kConflictingEdits, {path}), path,
                                                  IncludeChain{}));
    }
    return writes;
}

std::expected<std::vector<IncludeWrite>, IncludeError> collect_include_writeback(std::span<const YamlNode> roots,
                                                                                 const FileTable& files) {
    std::vector<IncludeText> records;
    for (const YamlNode& root : roots) collect_include_texts(root, files, records);
    return merge_include_texts(std::move(records), files);
}

}  // namespace ostrel
