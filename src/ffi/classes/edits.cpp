/*
 * Carries out item assignment and deletion on round-trip documents and views, plus the whole-node
 * replacement behind the value setter. edit_item walks the path to a container and dispatches on
 * its node type and on whether a value was given; edit_document works on the stream's list of
 * documents instead. Each path converts, looks up and checks nesting depth and alias bindings
 * first. It calls note_edit just before its first change; delete_in_mapping instead uses EditMark
 * so a refusal from the trees gives the mark back. Shared helpers turn refusals and message
 * templates into Python exceptions.
 */
#include "ffi/classes/edits.hpp"

#include <new>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/fill_message.hpp"
#include "common/limits.hpp"
#include "ffi/classes/handles.hpp"
#include "ffi/convert/python_to_node.hpp"
#include "ffi/messages.hpp"
#include "nodes/key_index.hpp"
#include "roundtrip/node_edits.hpp"
#include "roundtrip/written_nesting.hpp"

namespace ostrel::ffi {

namespace {

// The settings a value converted into `payload`'s document follows, with
// the names of that document's handles; a temporary made for one call
// (it lives to the end of the call's full expression).
class EditStyle {
public:
    // settings_.edited points at names_ in this same object.
    explicit EditStyle(const DocumentPayload& payload) noexcept
        : names_(payload),
          settings_{.prefer_double_quotes = payload.double_quotes,
                    .mode = payload.resolver_mode,
                    .timestamps = payload.timestamps,
                    .edited = &names_} {}
    // Copying is deleted because a copy would keep a pointer to the original's names_.
    EditStyle(const EditStyle&) = delete;
    EditStyle& operator=(const EditStyle&) = delete;
    // The implicit conversion lets a temporary EditStyle be passed wherever NodeStyleSettings is
    // expected.
    operator const NodeStyleSettings&() const noexcept { return settings_; }

private:
    HandleNames names_;
    NodeStyleSettings settings_;
};

// Returning a prvalue of a non-copyable type works through guaranteed copy elision.
EditStyle style_of(const DocumentPayload& payload) { return EditStyle(payload); }

// The message is filled with the nesting limit written as a decimal number.
void raise_written_too_deep() { raise_value_error(messages::kWrittenTooDeep, {std::to_string(kMaxNestingDepth)}); }

// `fresh` as a new entry of the container that `path` leads to: refused
// when its file would nest deeper than the loader reads.
bool entry_fits(const YamlNode& root, const NodePath& path, const YamlNode& fresh) {
    // `path` here leads to the container that will receive `fresh`.
    if (fits_as_entry(root, path, fresh)) return true;
    raise_written_too_deep();
    return false;
}

void raise_not_container() { PyErr_SetString(PyExc_TypeError, messages::kNotMappingOrSequence); }

// Replaces `target` (in the tree of `root`) by `fresh` under the carry-over
// rule; refused, changing nothing, when an alias that stays is bound to a
// definition below `target`.
bool replace_guarded(DocumentPayload& payload, std::uint32_t index, YamlNode& target, YamlNode&& fresh, bool is_root) {
    // Scope::Content: only the target's content goes; the node keeps its properties.
    const Removal replaced{&target, Removal::Scope::Content};
    AliasLedger& aliases = payload.aliases_of(index);
    // Checked against the whole document before anything changes, so a refusal leaves the trees
    // and the edit mark untouched.
    if (auto name = aliases.alias_losing_definition(payload.documents[index], std::span(&replaced, 1))) {
        raise_dangling_alias(*name);
        return false;
    }
    payload.note_edit();
    // The old content is returned and only then removed from the alias ledger.
    const YamlNode old = replace_keeping_properties(target, std::move(fresh), is_root);
    aliases.aliases_removed(old);
    return true;
}

bool assign_in_sequence(DocumentPayload& payload, std::uint32_t index, YamlNode& root, const NodePath& path,
                        YamlNode& container, PyObject* key, PyObject* value) {
    auto position = key_to_index(key);
    if (!position) return false;
    // Assignment cannot append: with 3 items, index 3 raises IndexError.
    if (*position >= container.items().size()) {
        PyErr_SetString(PyExc_IndexError, messages::kIndexOutOfRange);
        return false;
    }
    // The value is converted before the depth check because the check needs the finished node.
    auto fresh = python_to_node(value, style_of(payload));
    if (!fresh || !entry_fits(root, path, *fresh)) return false;
    // Conversions run Python code, but the exclusive borrow kept the trees.
    return replace_guarded(payload, index, container.items()[*position], std::move(*fresh), false);
}

bool assign_in_mapping(DocumentPayload& payload, std::uint32_t index, YamlNode& root, const NodePath& path,
                       YamlNode& container, PyObject* key, PyObject* value) {
    // The value is converted before the key is looked up, so a conversion error comes before any
    // key comparison.
    auto fresh = python_to_node(value, style_of(payload));
    if (!fresh || !entry_fits(root, path, *fresh)) return false;
    std::optional<std::size_t> found;
    {
        AnchorTable anchors = payload.anchor_table(index);
        // With duplicate keys the last match is replaced: for {a: 1, a: 2}, assigning 'a' changes
        // the second pair.
        found = last_matching_pair(container, key, conversion_for(payload, anchors));
    }
    if (found) return replace_guarded(payload, index, container.pairs().in_slot(*found).value, std::move(*fresh), false);
    // No match, but a key comparison raised: the edit stops without a change.
    if (PyErr_Occurred()) return false;
    // The key is converted to a node only when it is new, and is depth-checked like the value.
    auto new_key = python_key_to_node(key, style_of(payload));
    if (!new_key || !entry_fits(root, path, *new_key)) return false;
    payload.note_edit();
    new_key->comments.modified = true;
    fresh->comments.modified = true;
    // The key index is fetched before the append so it can be brought up to date afterwards.
    KeyIndex* keys = existing_key_index(container);
    container.pairs().push_back(NodePair{std::move(*new_key), std::move(*fresh)});
    if (keys) {
        try {
            keys->appended(container.pairs());
        } catch (const std::bad_alloc&) {
            drop_key_index(container);
        }
    }
    return true;
}

bool delete_in_sequence(DocumentPayload& payload, std::uint32_t index, YamlNode& container, PyObject* key) {
    auto position = key_to_index(key);
    if (!position) return false;
    auto& items = container.items();
    if (*position >= items.size()) {
        PyErr_SetString(PyExc_IndexError, messages::kIndexOutOfRange);
        return false;
    }
    // Positions skip holes, so the position is mapped to its storage slot first.
    const std::size_t slot = items.slot_of(*position);
    // Scope::Subtree: the whole item and everything below it goes.
    const Removal removed{&items.in_slot(slot), Removal::Scope::Subtree};
    AliasLedger& aliases = payload.aliases_of(index);
    if (auto name = aliases.alias_losing_definition(payload.documents[index], std::span(&removed, 1))) {
        raise_dangling_alias(*name);
        return false;
    }
    payload.note_edit();
    // The item leaves a hole in its slot: no other item moves.
    items.remove(slot);
    // The removed content still sits in its slot, so its aliases can be taken off the ledger here.
    aliases.aliases_removed(items.in_slot(slot));
    container.comments.modified = true;
    // The hole keeps the removed node only when stays_in_hole asks for it; otherwise the slot is
    // released before compact runs.
    if (!stays_in_hole(items.in_slot(slot))) items.release(slot);
    items.compact();
    return true;
}

bool delete_in_mapping(DocumentPayload& payload, std::uint32_t index, YamlNode& root, YamlNode& container,
                       PyObject* key) {
    // The pairs are found here, since a key's __eq__ may run; the trees
    // remove them.
    std::vector<std::size_t> found;
    {
        AnchorTable anchors = payload.anchor_table(index);
        auto matched = matching_pairs(container, key, conversion_for(payload, anchors), false);
        // nullopt means a key comparison raised; the error is already set.
        if (!matched) return false;
        found = std::move(*matched);
    }
    if (found.empty()) {
        // The key object itself: KeyError(2) for the integer 2. Packed, as
        // a tuple given alone would become the exception's arguments.
        PyRef argument = PyRef::steal(PyTuple_Pack(1, key));
        if (argument) PyErr_SetObject(PyExc_KeyError, argument.get());
        return false;
    }
    // EditMark notes the edit before delete_pairs runs; on refusal undo restores the previous
    // flag.
    EditMark mark(payload);
    if (auto deleted = delete_pairs(root, container, found, &payload.aliases_of(index)); !deleted) {
        mark.undo();
        raise_edit_refusal(deleted.error());
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::uint32_t> key_to_index(PyObject* key) {
    // PyNumber_Index accepts ints, bools and objects with __index__, and raises TypeError for
    // anything else.
    PyRef number = PyRef::steal(PyNumber_Index(key));
    if (!number) return std::nullopt;
    // A negative index makes PyLong_AsUnsignedLongLong raise OverflowError, so -1 is refused
    // instead of counting from the end.
    const unsigned long long v = PyLong_AsUnsignedLongLong(number.get());
    // An all-ones result can also be a real value; only PyErr_Occurred tells the two apart.
    if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return std::nullopt;
    // Any value from 4294967296 up raises OverflowError with kIndexTooLarge.
    if (v > 0xFFFFFFFFULL) {
        PyErr_SetString(PyExc_OverflowError, messages::kIndexTooLarge);
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

void raise_value_error(const char* message, std::initializer_list<std::string_view> particulars) {
    const std::string text = fill_message(message, particulars);
    // "replace" turns bytes that are not valid UTF-8, for example in an anchor name, into U+FFFD
    // instead of failing; if decoding still fails, its own error stays set.
    PyRef str = PyRef::steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
    if (str) PyErr_SetObject(PyExc_ValueError, str.get());
}

// The name fills both placeholders of the message.
void raise_dangling_alias(const std::string& name) { raise_value_error(messages::kDanglingAlias, {name, name}); }

void raise_edit_refusal(const EditRefusal& refusal) {
    const std::string& name = refusal.name;
    switch (refusal.reason) {
        case EditRefusal::Reason::StaleNode: PyErr_SetString(PyExc_KeyError, messages::kStaleNode); return;
        case EditRefusal::Reason::NoAnchor: raise_value_error(messages::kNoAnchor, {name}); return;
        case EditRefusal::Reason::AliasCycle: raise_value_error(messages::kAliasCycle, {name}); return;
        case EditRefusal::Reason::AliasBeforeAnchor: raise_value_error(messages::kAliasBeforeAnchor, {name}); return;
        // Messages with two placeholders receive the name twice.
        case EditRefusal::Reason::AliasReplacesAnchor:
            raise_value_error(messages::kAliasReplacesAnchor, {name, name});
            return;
        case EditRefusal::Reason::DanglingAlias: raise_dangling_alias(name); return;
        case EditRefusal::Reason::AnchorRenamed:
            raise_value_error(messages::kRenamedAnchorAliased, {name, name});
            return;
        case EditRefusal::Reason::AnchorRemoved:
            raise_value_error(messages::kRemovedAnchorAliased, {name, name});
            return;
        case EditRefusal::Reason::AnchorTakesAlias:
            raise_value_error(messages::kAnchorTakesAlias, {name, name});
            return;
        case EditRefusal::Reason::AnchorUnwritten: raise_value_error(messages::kAnchorOnDirectiveValue, {name}); return;
    }
}

bool replacement_fits(const YamlNode& root, const NodePath& path, const YamlNode& fresh) {
    // A root replacement is checked as a root; otherwise the check uses the container's path,
    // which is `path` minus its last step. For [a, 0], fresh is checked as an entry of the node at
    // [a].
    const bool fits = path.empty() ? fits_as_root(fresh)
                                   : fits_as_entry(root, std::span(path.data(), path.size() - 1), fresh);
    if (!fits) raise_written_too_deep();
    return fits;
}

bool edit_item(DocumentPayload& payload, std::uint32_t index, const NodePath& path, PyObject* key, PyObject* value,
               const char* stale) {
    // An index past the stream is treated like a path that leads nowhere: KeyError `stale`.
    YamlNode* container = index < payload.documents.size() ? walk_path(payload.documents[index], path) : nullptr;
    if (!container) {
        PyErr_SetString(PyExc_KeyError, stale);
        return false;
    }
    YamlNode& root = payload.documents[index];
    if (container->is(NodeType::Sequence)) {
        return value ? assign_in_sequence(payload, index, root, path, *container, key, value)
                     : delete_in_sequence(payload, index, *container, key);
    }
    if (container->is(NodeType::Mapping)) {
        return value ? assign_in_mapping(payload, index, root, path, *container, key, value)
                     : delete_in_mapping(payload, index, root, *container, key);
    }
    // A scalar container raises TypeError.
    raise_not_container();
    return false;
}

bool edit_document(DocumentPayload& payload, PyObject* key, PyObject* value) {
    auto position = key_to_index(key);
    if (!position) return false;
    // Like sequence items, documents are only replaced or deleted, never appended.
    if (*position >= payload.documents.size()) {
        PyErr_SetString(PyExc_IndexError, messages::kIndexOutOfRange);
        return false;
    }
    if (value) {
        auto fresh = python_to_node(value, style_of(payload));
        if (!fresh) return false;
        if (!fits_as_root(*fresh)) {
            raise_written_too_deep();
            return false;
        }
        // The whole document goes: comments, directives and markers too.
        payload.note_edit();
        // The whole tree is replaced, so every alias ledger of the payload is dropped.
        payload.forget_alias_ledgers();
        fresh->comments.modified = true;
        payload.documents[*position] = std::move(*fresh);
        return true;
    }
    payload.note_edit();
    // No node can carry this change: the loaded text no longer stands for
    // the stream, and saving writes the root file.
    payload.source = false;
    payload.forget_alias_ledgers();
    // Later documents shift down by one: after deleting document 0, a handle with index 2
    // addresses what was document 3, or is stale when none is left.
    payload.documents.erase(payload.documents.begin() + *position);
    return true;
}

void forget_key_node(DocumentPayload& payload, std::uint32_t index, const NodePath& path) {
    // An index past the stream is ignored.
    if (index < payload.documents.size()) drop_key_index_for(payload.documents[index], path);
}

bool replace_with_value(DocumentPayload& payload, std::uint32_t index, const NodePath& path, PyObject* value) {
    // This first walk only checks that the node exists, so a stale node fails before the value is
    // converted.
    if (index >= payload.documents.size() || !walk_path(payload.documents[index], path)) {
        PyErr_SetString(PyExc_KeyError, messages::kStaleNode);
        return false;
    }
    auto fresh = python_to_node(value, style_of(payload));
    if (!fresh) return false;
    YamlNode& root = payload.documents[index];
    if (!replacement_fits(root, path, *fresh)) return false;
    // The pointer is taken after conversion and the depth check, just before the change.
    YamlNode* target = walk_path(root, path);
    const bool replaced = replace_guarded(payload, index, *target, std::move(*fresh), path.empty());
    // Runs even when replace_guarded refused, before the result is returned.
    forget_key_node(payload, index, path);
    return replaced;
}

}  // namespace ostrel::ffi
