// The texts of included files for writing them back: every node that an
// `!include` brought in stands for a file of the document's file table, and
// its content (or, unedited, the text it was loaded from) is what that file
// holds.
//
// Rules beyond rendering the node's content:
//  - A file whose root is itself a directive (mid.yaml holding only
//    `!include leaf.yaml` or `!secret pw`) keeps the text it was loaded
//    from: writing the content there would replace its directive, and put a
//    secret in clear text. The content belongs to the innermost included
//    file when the chain ends in `!include`; behind any other directive it
//    is not written anywhere (like the content of directory directives).
//  - An edited file that held more than one document gets its first document
//    re-emitted and its later documents back byte for byte: only the first
//    was ever loaded into the tree.
//  - Include-sourced nodes below an included node stay directives in its
//    text and produce records of their own.
//
// Records come in tree order (items in order, each pair's key before its
// value, a node before what lies below it). Nothing here changes the trees;
// the walks keep their own work lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nodes/file_table.hpp"
#include "nodes/yaml_node.hpp"

namespace ostrel {

// One file's text for write-back: an id of the document's file table and the
// bytes that file should hold.
struct IncludeText {
    std::uint32_t file_id = 0;
    std::string text;
    // The content was edited: the text is rendered from the trees.
    bool edited = false;
};

// The file that holds the content of a node that `source` produced: the
// innermost included file, when the chain of directives ends in `!include`;
// none when no file holds it (a secret's value, an environment variable,
// what a directory directive made of the files it listed).
std::optional<std::uint32_t> content_file(const IncludeSource& source);

// The node, or anything below it in the same file, is `modified`: the walk
// does not enter nodes that a directive produced (they belong to their own
// file), the node's own `source` included.
bool subtree_modified(const YamlNode& node);

// Whether anything an include-sourced node holds changed: the node itself or
// a node below it in its file.
bool include_content_modified(const YamlNode& node);

// One record per file every include-sourced node at or below `root` stands
// for: the rendered content when edited (or when the table has no text for
// the file), else a copy of the loaded text.
void collect_include_texts(const YamlNode& root, const FileTable& files, std::vector<IncludeText>& records);

// The same, only for the files whose content was edited (what saving writes).
void collect_modified_include_texts(const YamlNode& root, const FileTable& files, std::vector<IncludeText>& records);

// The bytes of an edited included file: `node`'s content as its first
// document, then, when `loaded` (the text the file was loaded from) held
// later documents, those documents as they were written.
std::string render_included_file(const YamlNode& node, std::optional<std::string_view> loaded);

// Where the documents after the first begin in `text` (the offset of the
// line after the first document's last line); nothing when the text holds
// at most one document or does not compose.
std::optional<std::uint32_t> later_documents_offset(std::string_view text);

}  // namespace ostrel
