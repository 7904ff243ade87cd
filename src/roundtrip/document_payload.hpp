// What an OstrelDocument holds: the node trees of a round-trip load, the text
// they were loaded from, the files read for configuration directives, and the
// load options that later reads, edits and writes must honour.
//
// Texts and trees. Scalar texts and block-scalar `raw` texts of the trees
// borrow the loaded text (`text`) and the file table's texts; both stay where
// they are for as long as the payload lives (the loaded text sits behind a
// pointer, the table's texts in a deque), so a payload may be moved freely.
// Texts that edits make are owned by their nodes.
//
// `source` is whether the loaded text may still be handed out as the
// document's bytes: set by the load, cleared (never set again) by an edit
// that the trees cannot express, such as deleting a whole document from a
// multi-document stream. Edits of nodes mark them `modified` instead, which
// the writer looks for (tree_modified). Neither keeps the text alive: the
// trees need it whatever `source` says.
//
// `edited` spares that look while nothing was changed: every edit sets it
// before it changes the trees (the mutable walk that finds an edit's node
// is the place), and so does the load when its YAML 1.1 upgrade rewrote a
// scalar. While it is clear no node is `modified`, and an unedited document
// costs to_yaml one copy of the text however large its trees.
//
// Handles never hold pointers into `documents`: they hold a document index
// and a path, walked again from that root on every access, so an edit may
// replace, insert or remove nodes anywhere without invalidating anything.
// What the payload keeps that does point into the trees (the alias bindings
// of each document, made when an alias is first followed) is dropped by
// `note_edit`, which every edit calls before it changes the trees. The alias
// ledger of each document (`alias_ledgers`) holds no pointers: every edit
// of nodes keeps it up, and it goes when whole documents are replaced or
// removed (`forget_alias_ledgers`).
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "encode/emit_options.hpp"
#include "nodes/alias_bindings.hpp"
#include "nodes/anchor_table.hpp"
#include "nodes/file_table.hpp"
#include "nodes/yaml_node.hpp"
#include "resolver/resolver.hpp"
#include "roundtrip/alias_ledger.hpp"

namespace ostrel {

struct DocumentPayload {
    // The loaded text (decoded to UTF-8); trees borrow from it.
    std::unique_ptr<const std::string> text;
    // The document roots, in stream order; may be empty.
    std::vector<YamlNode> documents;
    // Path (`files.paths`) and text (`files.sources`) of each file id of a
    // load with configuration directives; empty otherwise.
    FileTable files;
    // The loaded text may still stand for the whole stream (see above).
    bool source = false;
    // Some node may be `modified` (see above); never cleared.
    bool edited = false;
    // The path recorded by set_origin; none after loading.
    std::optional<std::string> origin;
    // New string scalars prefer double quotes (no OPT_SINGLE_QUOTES at load).
    bool double_quotes = true;
    // OPT_UPGRADE_1_1 ran at load: the writer makes the stream YAML 1.2.
    bool upgraded = false;
    // Untagged plain timestamps read as dates and datetimes.
    bool timestamps = false;
    // How nulls made from Python None are written.
    NullStyle null_style = NullStyle::Empty;
    // How scalars resolve when read (Yaml12Core after an upgrade).
    ResolverMode resolver_mode = ResolverMode::Yaml12Core;

    // Per document, its alias bindings once an alias was followed; emptied
    // by every edit.
    mutable std::vector<std::unique_ptr<const AliasBindings>> alias_bindings;

    // Per document, which alias is bound to which anchor
    // (roundtrip/alias_ledger.hpp), kept up by every edit of its nodes.
    mutable std::vector<AliasLedger> alias_ledgers;

    // The loaded text while it still stands for the stream.
    std::optional<std::string_view> source_text() const noexcept {
        if (!source || !text) return std::nullopt;
        return std::string_view(*text);
    }

    // An edit is about to change the trees: the text no longer stands for
    // them unchecked, and nothing kept may point into them.
    void note_edit() noexcept {
        edited = true;
        alias_bindings.clear();
    }

    // Whether a ledger was dropped: its ids may still stand on nodes.
    bool alias_ledgers_dropped = false;

    // The alias ledger of document `index` (which must exist).
    AliasLedger& aliases_of(std::size_t index) const {
        if (alias_ledgers.size() != documents.size()) {
            alias_ledgers.assign(documents.size(), AliasLedger(alias_ledgers_dropped));
        }
        return alias_ledgers[index];
    }

    // A whole document was replaced or removed: what the ledgers knew of it
    // is gone, and the documents after it moved.
    void forget_alias_ledgers() noexcept {
        alias_ledgers.clear();
        alias_ledgers_dropped = true;
    }

    // The anchor table of document `index` (which must exist), for one
    // operation; its bindings are kept here until the next edit.
    AnchorTable anchor_table(std::size_t index) const {
        if (alias_bindings.size() != documents.size()) alias_bindings.resize(documents.size());
        return AnchorTable(documents[index], &alias_bindings[index]);
    }
};

}  // namespace ostrel
