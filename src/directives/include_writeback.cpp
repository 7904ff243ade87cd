#include "directives/include_writeback.hpp"

#include <unordered_map>
#include <utility>

#include "common/fill_message.hpp"
#include "directives/dir_directives.hpp"
#include "directives/messages.hpp"
#include "nodes/tree_walk.hpp"
#include "common/path_bytes.hpp"

namespace ostrel {

namespace {

// The directory directive that listed the content of a node with `source`:
// the innermost directive (`!include x.yaml` whose x.yaml holds only
// `!include_dir_named d` stands for d's files), when it is one.
const IncludeSource* listing_directive(const IncludeSource& source) {
    const IncludeSource& innermost = source.inner.empty() ? source : source.inner.back();
    return is_directory_directive(innermost.tag) ? &innermost : nullptr;
}

}  // namespace

std::expected<void, IncludeError> refuse_listed_content_edits(std::span<const YamlNode> roots,
                                                              const FileTable& files) {
    std::expected<void, IncludeError> refused;
    for (const YamlNode& root : roots) {
        const bool stopped = for_each_node(root, [&](const YamlNode& node) {
            if (!node.source) return WalkStep::Enter;
            // Below, within the listed files: an `!include` there is a file
            // of its own, written back as any other.
            const IncludeSource* listed = listing_directive(*node.source);
            if (!listed || !include_content_modified(node)) return WalkStep::Enter;
            const std::uint32_t id = node.span.file_id;
            std::string file = id < files.size() ? files.paths[id] : std::string();
            refused = std::unexpected(
                make_include_error(IncludeErrorKind::InvalidDirective,
                                   fill_message(directive_messages::kListedContentEdited, {listed->tag, listed->target}),
                                   std::move(file), IncludeChain{}, node.span));
            return WalkStep::Stop;
        });
        if (stopped) break;
    }
    return refused;
}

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
    if (auto refused = refuse_listed_content_edits(roots, files); !refused) return std::unexpected(refused.error());
    std::vector<IncludeText> records;
    for (const YamlNode& root : roots) collect_include_texts(root, files, records);
    return merge_include_texts(std::move(records), files);
}

std::expected<std::vector<IncludeWrite>, IncludeError> collect_modified_include_writeback(
    std::span<const YamlNode> roots, const FileTable& files) {
    if (auto refused = refuse_listed_content_edits(roots, files); !refused) return std::unexpected(refused.error());
    // The copies that were not edited count as well: a file included twice
    // and edited at one place only would be written with that edit, and the
    // other place, which still reads the old content, would read it too on
    // the next load.
    std::vector<IncludeText> records;
    for (const YamlNode& root : roots) collect_include_texts(root, files, records);
    std::vector<IncludeText> edited;
    for (const IncludeText& record : records) {
        if (record.edited) edited.push_back(record);
    }
    if (auto all = merge_include_texts(std::move(records), files); !all) return std::unexpected(all.error());
    return merge_include_texts(std::move(edited), files);
}

}  // namespace ostrel
