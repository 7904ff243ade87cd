// The plain YAML writer behind dumps: one value tree, one document.
//
// Layout, in brief:
//  - Non-empty collections are written in block form (unless `flow_style`),
//    empty ones and every collection key in flow form ("[a, b]: 1").
//  - A key longer than 1024 characters takes the explicit form, in block
//    ("? key" and ":" on the next line) and flow mappings ("{? key : 1}").
//  - A block mapping's entries sit at its indentation n; its nested block
//    collections at n + step (step = max(indent, 1)), a sequence under a key
//    at n itself with `indentless_sequences`. Children of a "- " item are
//    always indented by 2, and a mapping item starts on the dash line.
//  - Strings are plain when `plain_scalar_needs_quotes` allows, literal
//    blocks ("|", "|-", "|+") when they hold line feeds and may, otherwise
//    single- or double-quoted. With a width, flow collections break after a
//    "," that reaches it and long quoted strings fold at inner spaces; plain
//    scalars and elements are never split, and nothing inside a key folds,
//    because a key must stay on one line.
//  - A null is "null", "~", or nothing after "key:" / "-" (NullStyle).
//
// All output goes into one buffer with 1024 bytes reserved; nothing but the
// texts of floats, timestamps and escaped folded scalars is built apart.
// Nesting recurses through the stack guard. The only refusal is a tag
// directly around another tag, which YAML cannot express (one tag per node).
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_buffer.hpp"
#include "encode/emit_error.hpp"
#include "encode/emit_options.hpp"
#include "value/value.hpp"

namespace ostrel {

// Writes `value` as one YAML document ("---" and "..." as the options say).
// Written into `out` (emptied first) when one is given, else into the
// thread's spare buffer.
std::expected<ByteBuffer, EmitError> write_yaml_document(const YamlValue& value, const EmitOptions& options);
std::expected<ByteBuffer, EmitError> write_yaml_document(const YamlValue& value, const EmitOptions& options,
                                                         ByteBuffer&& out);

// The writer state of one document; the layout operations append to `out`.
class Emitter {
public:
    // Writes into `out`, emptied first.
    Emitter(const EmitOptions& options, ByteBuffer&& out);

    void emit_document(const YamlValue& root);

    void emit_block_mapping(const PairList& pairs, std::uint32_t n);
    void emit_block_mapping_entry(const YamlValue& key, const YamlValue& value, std::uint32_t n, bool first);
    // A value after "key:" or after a tag; `c` is the key's column.
    void emit_block_value(const YamlValue& value, std::uint32_t c);
    void emit_block_sequence(const ItemList& items, std::uint32_t n);
    // A string where a block value goes (at the root, after "key: " or
    // "- "), through to its line feed: plain when it may be, else a literal
    // block at indentation m when it fits one, else quoted.
    void emit_block_string(std::string_view text, std::uint32_t m);
    // "|" with its chomping indicator, then the lines at indentation m; false
    // (and nothing written) when the text cannot be a literal block. It can
    // when it has a line feed, no character a literal block cannot carry
    // (controls other than tab and line feed, so no carriage return; DEL; C1
    // controls but U+0085; U+FFFE/U+FFFF; for PyYAML no U+0085, U+2028,
    // U+2029) and its first non-empty line does not start with a blank
    // (which would be taken as indentation).
    bool try_literal_block(std::string_view text, std::uint32_t m);
    void emit_flow_value(const YamlValue& value, bool in_flow);
    void emit_flow_separator(std::uint32_t continuation);

    // A string (or timestamp text) in flow form: plain when safe, else quoted.
    void emit_string_scalar(std::string_view text, bool in_flow);
    // The same once the plain test has been made.
    void write_string_scalar(std::string_view text, bool in_flow, bool needs_quotes);
    // Single- or double-quoted; folded at the width outside keys.
    void emit_quoted_scalar(std::string_view text);

    // The text so far, and the refusal met while writing, if any.
    ByteBuffer& out() { return out_; }
    bool failed() const { return failed_; }
    EmitError& error() { return error_; }

private:
    std::uint32_t step() const { return options_.indent > 1 ? options_.indent : 1; }
    bool is_block_collection(const YamlValue& v) const;
    // Bytes since the last line feed, and the spaces that start that line.
    std::size_t line_length();
    std::uint32_t line_indentation();
    void spaces(std::size_t count);
    void write_null();
    // Writes the tag; false (and the refusal recorded) when the tagged value
    // is itself tagged, in which case nothing more is written for it.
    bool write_tag(const TaggedValue& tagged);
    // Entries of a block mapping; the first one's indentation is already
    // written when `first_positioned` is set (a mapping item after "- ").
    void emit_block_mapping_entries(const PairList& pairs, std::uint32_t n, bool first_positioned);
    void emit_key(const YamlValue& key, bool in_flow);
    // Whether the key written from `key_start` on is longer than readers
    // take in implicit form; such a key is written after "? ".
    bool is_long_key(std::size_t key_start);
    void emit_folded_quoted(std::string_view text, bool double_quoted);

    ByteBuffer out_;
    const EmitOptions& options_;
    bool in_key_ = false;
    bool failed_ = false;
    EmitError error_;
    // Line tracking: out_[line_start_] starts the current line; bytes before
    // scanned_ have been searched for line feeds.
    std::size_t line_start_ = 0;
    std::size_t scanned_ = 0;
};

}  // namespace ostrel
