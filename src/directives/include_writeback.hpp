// The write-back map of a document loaded with directives: one text per
// included file, keyed by the file's path, for writing the files back or
// handing their texts out.
//
// Paths are compared component by component. Records are taken in order: the
// first text of a path wins and an equal later one is dropped; a different
// later one is refused (one file cannot hold two versions), before anything
// is written. A record whose file id is not in the table is dropped. The map
// keeps the order in which paths first came, so a run that fails part-way
// fails at the same place every time.
//
// The files a directory directive listed are never written back: nothing
// records which file a listed node came from once `!include_dir_merge_list`
// has spliced them, and a new entry has no file at all. An edit inside such
// content is refused instead of dropped, before anything is written; an
// edit that replaces or deletes the directive's own node belongs to the file
// that holds the directive and is written as usual.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "directives/include_context.hpp"
#include "nodes/file_table.hpp"
#include "nodes/yaml_node.hpp"
#include "roundtrip/include_texts.hpp"

namespace ostrel {

struct IncludeWrite {
    std::string path;  // as the file table recorded it
    std::string text;
    // The text differs from the one the file was loaded from: writing back
    // changes the file.
    bool changed = false;
};

// The InvalidDirective error naming the first directory directive (in tree
// order) whose listed content holds an edit, at the directive's position.
std::expected<void, IncludeError> refuse_listed_content_edits(std::span<const YamlNode> roots,
                                                              const FileTable& files);

// The map of `records`, or the InvalidDirective error that names a file with
// two different texts.
std::expected<std::vector<IncludeWrite>, IncludeError> merge_include_texts(std::vector<IncludeText>&& records,
                                                                           const FileTable& files);

// The map of every file an `!include` of `roots` brought in
// (collect_include_texts over each root in order, then merged), after
// refuse_listed_content_edits.
std::expected<std::vector<IncludeWrite>, IncludeError> collect_include_writeback(std::span<const YamlNode> roots,
                                                                                 const FileTable& files);

// The same for the files whose content was edited (what saving writes),
// refused as the whole map would be: a file included more than once is
// refused when one of its copies was edited and another was not, or was
// edited differently.
std::expected<std::vector<IncludeWrite>, IncludeError> collect_modified_include_writeback(
    std::span<const YamlNode> roots, const FileTable& files);

}  // namespace ostrel
