/*
 * Implements the Python type OstrelNode, a cursor that keeps its document, a document index and a
 * path, and walks that path again on every use instead of holding the node itself. Getters borrow
 * the cursor shared and the document for reading through read_node, then turn one field of the
 * node into a Python object. Setters and methods check their argument before borrowing anything,
 * then borrow the cursor shared and the document exclusively through borrow_for_editing. They call
 * note_edit only after every refusal has been ruled out. Lines above a mapping entry are stored on
 * its key, or on the mapping for the first entry, and both the getter and the setter of
 * comment_before follow that rule. Indexing follows an alias to its definition first and returns a
 * new cursor one segment deeper.
 */
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/fill_message.hpp"
#include "common/utf8.hpp"
#include "nodes/comment_text.hpp"
#include "ffi/arguments.hpp"
#include "ffi/classes/edits.hpp"
#include "ffi/classes/handle_slots.hpp"
#include "ffi/classes/handles.hpp"
#include "ffi/errors.hpp"
#include "ffi/messages.hpp"
#include "resolver/resolver.hpp"
#include "roundtrip/comment_places.hpp"
#include "roundtrip/document_paths.hpp"
#include "roundtrip/node_edits.hpp"

namespace ostrel::ffi {

namespace {

// Holds the type object; node_type fills it through lazy_type on its first call and returns the
// same object after that.
constinit LazyObject node_type_cell;

// The type's docstring, installed through the Py_tp_doc slot in node_slots.
constexpr const char kNodeDoc[] =
    "A metadata-bearing handle onto a single node of a [`OstrelDocument`].\n\n"
    "Where [`OstrelDocumentView`] targets containers and resolves scalars to plain\n"
    "Python values, a `OstrelNode` is returned for *every* node (scalars included), so\n"
    "comments, source location, scalar/collection style, anchor, and tag are\n"
    "always reachable without knowing the node's path in advance. Obtain the root\n"
    "cursor with `OstrelDocument.node`, then index into it (`doc.node[\"server\"][\"port\"]`)\n"
    "to address any node in the tree; each index step returns another `OstrelNode`.\n\n"
    "Comments follow YAML's own placement. `comment_before` is the standalone\n"
    "comment above a node (above its key, for a mapping value) and `comment` is\n"
    "the inline comment trailing the value on the same line. Both read and write\n"
    "the bare comment text, without the leading `#` and the one space after it. A\n"
    "comment read from the text is written back as it stood there; one set here\n"
    "is written `# text`.";

// The "name($self)\n--\n\n" prefix is the form CPython reads as the method's text signature, and
// the text after it becomes the docstring.
constexpr const char kRangeDoc[] =
    "range($self)\n--\n\n"
    "The 1-based source range `(start_line, start_col, end_line, end_col)` of the node.";
constexpr const char kMakeAliasDoc[] =
    "make_alias($self, name)\n--\n\n"
    "Turn this node into an alias (`*name`) of the anchor `name` defined earlier.";
constexpr const char kDetachDoc[] =
    "detach($self)\n--\n\n"
    "Replace this alias by an independent copy of the node it refers to.\n\n"
    "ValueError (\"alias expansion too large\") when the copy would add more than\n"
    "1,000,000 nodes to the document's own or follow more than 100 aliases inside\n"
    "one another; the document is then unchanged.";

// The directive tags that include files.
constexpr std::array<std::string_view, 5> kIncludeTags = {"!include", "!include_dir_list", "!include_dir_named",
                                                          "!include_dir_merge_list", "!include_dir_merge_named"};

// Reading operations: the cursor shared (RuntimeError when refused), then
// the document (the panic exception), and the node the path leads to now.
struct NodeRead {
    // The borrows live as long as this value does; node points into read.payload, so it is only
    // used while read is held.
    HandleRead read;
    const YamlNode* node;
};

// Returns nullopt with a Python error already set, either from a refused borrow or, through
// resolve_or_raise, the stale-node error when the path no longer leads anywhere. handle_panics is
// passed straight through to the cursor borrow.
std::optional<NodeRead> read_node(PyObject* self, bool handle_panics = false) {
    auto read = borrow_for_reading(self, handle_panics);
    if (!read) return std::nullopt;
    const YamlNode* node = resolve_or_raise(*read, messages::kStaleNode);
    if (!node) return std::nullopt;
    return NodeRead{std::move(*read), node};
}

// A getter over the walked node.
template <class Read>
PyObject* getter(PyObject* self, Read read) {
    // guarded runs the lambda and hands back a raw object; an empty PyRef means the Python error
    // has already been set by read_node or by read.
    return guarded([&]() -> PyRef {
        auto node = read_node(self);
        if (!node) return PyRef();
        return read(*node);
    });
}

// PyLong_FromUnsignedLong takes an unsigned long, which is at least 32 bits, so every uint32 value
// arrives unchanged.
PyRef from_u32(std::uint32_t v) { return PyRef::steal(PyLong_FromUnsignedLong(v)); }

PyRef optional_text(const std::optional<std::string>& text) {
    if (!text) return none();
    // Decoding is strict (null errors argument), so invalid UTF-8 raises UnicodeDecodeError and
    // yields an empty reference.
    return PyRef::steal(PyUnicode_DecodeUTF8(text->data(), static_cast<Py_ssize_t>(text->size()), nullptr));
}

PyRef text_object(std::string_view text) {
    return PyRef::steal(PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr));
}

// An inline comment as it reads, or None.
PyRef comment_object(const std::optional<std::string>& comment) {
    if (!comment) return none();
    // The stored form is converted back to the text as it was read before decoding.
    return text_object(comment_as_read(*comment));
}

// Comment lines as they read, joined by line feeds, or None.
PyRef comment_lines_object(const std::vector<std::string>& lines) {
    // No lines gives None rather than an empty string.
    if (lines.empty()) return none();
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A line feed goes in before every line but the first, so the lines ["a", "b"] come out as
        // "a\nb", each after comment_as_read.
        if (i) joined.push_back('\n');
        joined += comment_as_read(lines[i]);
    }
    return text_object(joined);
}

// The lines a node keeps for comment lines set to `text`.
std::vector<std::string> stored_comment_lines(std::string_view text) {
    // The inverse of comment_lines_object: the text is split into lines and each line is put into
    // its stored form.
    std::vector<std::string> lines = split_comment_lines(text);
    for (std::string& line : lines) line = comment_as_stored(line);
    return lines;
}

// The node's own tag when it is neither "!!" shorthand nor a core tag's long
// form: a directive or application tag.
std::optional<std::string_view> local_tag(const YamlNode& node) {
    if (!node.tag) return std::nullopt;
    const std::string_view tag = *node.tag;
    // Both "!!str" and the long form starting with kCoreTagPrefix count as core and give nullopt;
    // a tag such as "!secret" is returned.
    if (tag.starts_with("!!") || tag.starts_with(kCoreTagPrefix)) return std::nullopt;
    return tag;
}

// The tag the directive tests read: the directive's, else the local one.
std::optional<std::string_view> provenance_tag(const YamlNode& node) {
    // A node a directive produced reports that directive's tag, even when it has a tag of its own.
    if (node.source) return std::string_view(node.source->tag);
    return local_tag(node);
}

// Py_True and Py_False are singletons, so a borrowed reference is taken rather than a new object
// created.
PyRef boolean(bool v) { return PyRef::borrow(v ? Py_True : Py_False); }

PyObject* node_get_value(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) {
        // The anchor table and the object cache are built for this call only and live only while
        // this one conversion runs.
        AnchorTable anchors = n.read.anchor_table();
        AnchorObjectCache cache;
        return node_to_python(*n.node, conversion_for(*n.read.payload, anchors), cache);
    });
}

PyObject* node_get_line(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) { return from_u32(n.node->span.line + 1); });
}

PyObject* node_get_column(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) { return from_u32(n.node->span.column + 1); });
}

PyObject* node_range(PyObject* self, PyObject*) {
    return getter(self, [](const NodeRead& n) { return range_tuple(*n.node); });
}

PyObject* node_get_offset(PyObject* self, void*) {
    // The offset is returned as stored, with no adjustment, unlike line and column.
    return getter(self, [](const NodeRead& n) { return from_u32(n.node->span.offset); });
}

PyObject* node_get_end_offset(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) { return from_u32(n.node->end_offset); });
}

PyObject* node_get_file(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) -> PyRef {
        const auto& paths = n.read.payload->files.paths;
        const std::uint32_t id = n.node->span.file_id;
        // A file id that has no entry in the path list yields None instead of raising.
        if (id >= paths.size()) return none();
        const std::string& path = paths[id];
        // Paths decode with "replace", so bytes that are not valid UTF-8 become U+FFFD instead of
        // raising as the other text getters do.
        return PyRef::steal(PyUnicode_DecodeUTF8(path.data(), static_cast<Py_ssize_t>(path.size()), "replace"));
    });
}

PyObject* node_get_comment(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) {
        // A block scalar read from the text holds the comment of its header
        // line in its source.
        if (const auto header = header_comment_in_source(*n.node)) return text_object(comment_as_read(header->text));
        // Otherwise the inline comment stored on the node, or None.
        return comment_object(n.node->comments.inline_comment);
    });
}

PyObject* node_get_comment_before(PyObject* self, void*) {
    return guarded([&]() -> PyRef {
        auto read = borrow_for_reading(self, false);
        if (!read) return PyRef();
        // The path is examined before any node is resolved, because the lines may belong to the
        // key or to the parent rather than to the value.
        const NodePath& path = read->handle->path;
        // The lines above a mapping entry are kept on its key, or for the
        // first entry on the mapping itself.
        if (!path.empty() && std::holds_alternative<KeySegment>(path.back())) {
            // Every segment but the last, which leads to the mapping holding the entry.
            const NodePath parent_path(path.begin(), path.end() - 1);
            const YamlNode* parent = resolve_path(*read->payload, read->handle->document_index, parent_path);
            const auto& segment = std::get<KeySegment>(path.back());
            std::optional<std::size_t> found;
            if (parent && parent->is(NodeType::Mapping))
                found = find_key_pair(*parent, key_name(segment), segment.rank);
            if (!found) {
                PyErr_SetString(PyExc_KeyError, messages::kStaleNode);
                return PyRef();
            }
            // Pair 0 keeps its lines on the mapping itself, and any later pair keeps them on its
            // key node. For example, a cursor on the second entry of a mapping reads
            // pairs()[1].key.
            const YamlNode& holder = *found == 0 ? *parent : parent->pairs()[*found].key;
            return comment_lines_object(holder.comments.head);
        }
        // Paths not ending in a key segment, such as the root or a sequence item, read the node's
        // own head lines.
        const YamlNode* node = resolve_or_raise(*read, messages::kStaleNode);
        if (!node) return PyRef();
        return comment_lines_object(node->comments.head);
    });
}

PyObject* node_get_comment_after(PyObject* self, void*) {
    // The foot lines kept on the node itself, joined like the head lines.
    return getter(self, [](const NodeRead& n) { return comment_lines_object(n.node->comments.foot); });
}

PyObject* node_get_style(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) {
        // Starts as "null" and every case of the switch overwrites it, so the name covers each
        // NodeType value.
        const char* name = "null";
        switch (n.node->type()) {
            case NodeType::Scalar:
                switch (n.node->scalar().style) {
                    case ScalarStyle::Plain: name = "plain"; break;
                    case ScalarStyle::SingleQuoted: name = "single"; break;
                    case ScalarStyle::DoubleQuoted: name = "double"; break;
                    case ScalarStyle::Literal: name = "literal"; break;
                    case ScalarStyle::Folded: name = "folded"; break;
                }
                break;
            case NodeType::Sequence:
            // Sequences and mappings share one answer, taken from the collection style.
            case NodeType::Mapping: name = n.node->style == CollectionStyle::Flow ? "flow" : "block"; break;
            case NodeType::Alias: name = "alias"; break;
            case NodeType::Null: name = "null"; break;
        }
        return PyRef::steal(PyUnicode_FromString(name));
    });
}

PyObject* node_get_anchor(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) { return optional_text(n.node->anchor); });
}

PyObject* node_get_tag(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) { return optional_text(n.node->tag); });
}

PyObject* node_get_source_tag(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) {
        auto tag = provenance_tag(*n.node);
        if (!tag) return none();
        // Decoded strictly, like the other tag getters.
        return PyRef::steal(PyUnicode_DecodeUTF8(tag->data(), static_cast<Py_ssize_t>(tag->size()), nullptr));
    });
}

PyObject* node_get_source_target(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) {
        // Only a node a directive produced has a target; a node's own local tag gives None here.
        if (!n.node->source) return none();
        return optional_text(n.node->source->target);
    });
}

PyObject* node_get_is_secret(PyObject* self, void*) {
    // An empty optional compares unequal to "!secret", so a node with no tag reads False.
    return getter(self, [](const NodeRead& n) { return boolean(provenance_tag(*n.node) == "!secret"); });
}

PyObject* node_get_is_env_var(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) { return boolean(provenance_tag(*n.node) == "!env_var"); });
}

PyObject* node_get_is_include(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) {
        auto tag = provenance_tag(*n.node);
        bool include = false;
        // True when the tag equals any one of the five include tags; with no tag, every comparison
        // is false.
        for (std::string_view name : kIncludeTags) include = include || tag == name;
        return boolean(include);
    });
}

PyObject* node_get_is_alias(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) { return boolean(n.node->is(NodeType::Alias)); });
}

PyObject* node_get_target(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) -> PyRef {
        // Only an alias has a target; any other node gives None.
        if (!n.node->is(NodeType::Alias)) return none();
        AnchorTable anchors = n.read.anchor_table();
        // The definition comes from the anchor table used for reads, and an alias it cannot bind
        // gives None.
        const YamlNode* definition = anchors.definition(*n.node);
        if (!definition) return none();
        const std::uint32_t index = n.read.handle->document_index;
        // The definition's pointer is turned back into a path from the document root. That path
        // becomes a new cursor in the same document, or None when no path is found.
        auto path = path_to_node(n.read.payload->documents[index], definition);
        if (!path) return none();
        return make_node(n.read.handle->document, index, std::move(*path));
    });
}

PyObject* node_get_aliases(PyObject* self, void*) {
    return getter(self, [](const NodeRead& n) -> PyRef {
        PyRef list = PyRef::steal(PyList_New(0));
        // A node without an anchor gets an empty list. A failed PyList_New passes its empty
        // reference up as the error.
        if (!list || !n.node->anchor) return list;
        AnchorTable anchors = n.read.anchor_table();
        const std::uint32_t index = n.read.handle->document_index;
        // Each path found for an alias bound to this node becomes a new cursor. A failure to make
        // or append one returns the error, and the partly built list is released.
        const auto paths = find_alias_paths(n.read.payload->documents[index], n.node, anchors.bindings());
        for (const NodePath& path : paths) {
            PyRef cursor = make_node(n.read.handle->document, index, path);
            if (!cursor || PyList_Append(list.get(), cursor.get()) < 0) return PyRef();
        }
        return list;
    });
}

// ---- Editing. ----

// The borrows of an edit through a cursor: the cursor shared, then its
// document exclusively (the panic exception when refused).
struct NodeEdit {
    // The cursor borrow is taken before the exclusive document borrow, as borrow_for_editing does
    // it.
    SharedBorrow handle_borrow;
    ExclusiveBorrow document_borrow;
    HandleObject* handle;
    DocumentPayload* payload;

    // The document the cursor addresses, or nullptr.
    YamlNode* root() const {
        // An index past the end of the document list yields nullptr instead of indexing out of
        // range.
        return handle->document_index < payload->documents.size() ? &payload->documents[handle->document_index]
                                                                  : nullptr;
    }
    // The node the path leads to now; KeyError "stale node" when none.
    YamlNode* node_or_raise() const {
        // The path is walked again on each call, so the answer reflects edits made since the
        // cursor was created.
        YamlNode* at = root() ? walk_path(*root(), handle->path) : nullptr;
        if (!at) PyErr_SetString(PyExc_KeyError, messages::kStaleNode);
        return at;
    }
};

std::optional<NodeEdit> borrow_for_editing(PyObject* self, bool handle_panics = false) {
    HandleObject* handle = as_handle(self);
    std::optional<SharedBorrow> handle_borrow = borrow_handle(handle, handle_panics);
    if (!handle_borrow) return std::nullopt;
    // handle_panics applies only to the cursor borrow; a refused exclusive borrow of the document
    // always raises the panic exception.
    ExclusiveBorrow document_borrow = ExclusiveBorrow::take_or_panic(as_document(handle->document)->borrow);
    return NodeEdit{std::move(*handle_borrow), std::move(document_borrow), handle, &payload_of(handle->document)};
}

// A setter's argument: a str (its UTF-8 text) or None (`clear`); the
// binding layer's TypeError naming `name` for anything else, and
// AttributeError for deletion. Nothing is borrowed yet.
struct TextArgument {
    std::optional<std::string> text;  // none: cleared
};
// A null value is Python's del on the attribute, which is refused with AttributeError.
std::optional<TextArgument> text_argument(PyObject* value, const char* name) {
    if (!value) {
        PyErr_SetString(PyExc_AttributeError, messages::kCannotDeleteAttribute);
        return std::nullopt;
    }
    // None gives an argument with no text, which the setters read as "clear".
    if (value == Py_None) return TextArgument{};
    // with_argument_note ties any error raised inside to the argument name passed in.
    auto text = with_argument_note(name, [&]() -> std::optional<std::string> {
        if (!PyUnicode_Check(value)) {
            PyErr_Format(PyExc_TypeError, messages::kNotAStr, Py_TYPE(value)->tp_name);
            return std::nullopt;
        }
        Py_ssize_t size = 0;
        // The explicit size keeps embedded NUL characters. A str that cannot be encoded, such as
        // one with a lone surrogate, returns null with the error set.
        const char* utf8 = PyUnicode_AsUTF8AndSize(value, &size);
        if (!utf8) return std::nullopt;
        return std::string(utf8, static_cast<std::size_t>(size));
    });
    if (!text) return std::nullopt;
    return TextArgument{std::move(*text)};
}

// Encodes one code point as UTF-8 and quotes it with single quotes for use in error messages.
std::string char_repr(char32_t code) {
    std::string one;
    utf8::append_code_point(one, code);
    return escaped_repr(one, '\'');
}

// Comment texts must read back as set: no character a stream may not hold,
// and on a single line, no line break (it would start content of its own).
bool check_comment(const TextArgument& argument, bool breaks_allowed) {
    // Clearing a comment has no text to check and always passes.
    if (!argument.text) return true;
    auto refused = refused_comment_char(*argument.text, breaks_allowed);
    if (!refused) return true;
    // Both messages receive the whole text in double quotes and the refused character in single
    // quotes.
    raise_value_error(breaks_allowed ? messages::kCommentLines : messages::kCommentLine,
                      {escaped_repr(*argument.text, '"'), char_repr(*refused)});
    return false;
}

// A comment text set where the writer never writes it: ValueError, false.
// Clearing one is always accepted.
bool check_written(const TextArgument& argument, std::optional<UnwrittenComment> reason) {
    // Clearing, or a place where the writer does write the comment, passes.
    if (!argument.text || !reason) return true;
    // Picks the message for the reason; any reason other than the first two reports a block
    // collection root.
    const char* why = *reason == UnwrittenComment::InsideFlowCollection ? messages::kInsideFlowCollection
                      : *reason == UnwrittenComment::OnImplicitKey      ? messages::kOnImplicitKey
                                                                         : messages::kOnBlockCollectionRoot;
    raise_value_error(messages::kCommentNeverWritten, {why});
    return false;
}

int node_set_value(PyObject* self, PyObject* value, void*) {
    return guarded([&]() -> int {
        // Deletion is refused before any borrow is taken.
        if (!value) {
            PyErr_SetString(PyExc_AttributeError, messages::kCannotDeleteAttribute);
            return -1;
        }
        auto edit = borrow_for_editing(self);
        if (!edit) return -1;
        // replace_with_value reports failure as false, which becomes -1 for the attribute
        // protocol.
        return replace_with_value(*edit->payload, edit->handle->document_index, edit->handle->path, value) ? 0 : -1;
    });
}

int node_set_comment(PyObject* self, PyObject* value, void*) {
    return guarded([&]() -> int {
        auto argument = text_argument(value, "text");
        // The text must fit on one line, and it is checked before the document is borrowed.
        if (!argument || !check_comment(*argument, false)) return -1;
        auto edit = borrow_for_editing(self);
        if (!edit) return -1;
        YamlNode* node = edit->node_or_raise();
        if (!node) return -1;
        // Uses the payload's null style along with the path, because whether the writer emits this
        // comment can depend on both.
        const auto unwritten = unwritten_inline_comment(*edit->root(), edit->handle->path, edit->payload->null_style);
        if (!check_written(*argument, unwritten)) return -1;
        // The edit is recorded only after every check has passed, so a refused set leaves the
        // document unmarked.
        edit->payload->note_edit();
        node->comments.inline_comment.reset();
        if (argument->text) node->comments.inline_comment = comment_as_stored(*argument->text);
        // The stored spacing is zeroed along with the new text.
        node->comments.inline_spaces = 0;
        // Marks the comments as changed by an edit rather than as read from the text.
        node->comments.modified = true;
        return 0;
    });
}

int node_set_comment_before(PyObject* self, PyObject* value, void*) {
    return guarded([&]() -> int {
        auto argument = text_argument(value, "text");
        if (!argument || !check_comment(*argument, true)) return -1;
        auto edit = borrow_for_editing(self);
        if (!edit) return -1;
        const NodePath& path = edit->handle->path;
        YamlNode* target = nullptr;
        // The lines above a mapping entry are kept on its key, or for the
        // first entry on the mapping itself (as the getter reads them).
        if (!path.empty() && std::holds_alternative<KeySegment>(path.back())) {
            const NodePath parent_path(path.begin(), path.end() - 1);
            YamlNode* parent = edit->root() ? walk_path(*edit->root(), parent_path) : nullptr;
            const auto& segment = std::get<KeySegment>(path.back());
            std::optional<std::size_t> found;
            if (parent && parent->is(NodeType::Mapping))
                found = find_key_pair(*parent, key_name(segment), segment.rank);
            // Uses the same placement rule as the getter, so a value set here reads back from
            // comment_before.
            if (found) target = *found == 0 ? parent : &parent->pairs()[*found].key;
            if (!target) {
                PyErr_SetString(PyExc_KeyError, messages::kStaleNode);
                return -1;
            }
            NodePath target_path = parent_path;
            // For a later pair, a key-node segment points the writability check at the key itself
            // rather than at the value.
            if (target != parent) target_path.push_back(KeyNodeSegment{segment.text, segment.rank, segment.alias_key});
            if (!check_written(*argument, unwritten_comment_lines(*edit->root(), target_path))) return -1;
        } else {
            target = edit->node_or_raise();
            if (!target) return -1;
            if (!check_written(*argument, unwritten_comment_lines(*edit->root(), path))) return -1;
        }
        edit->payload->note_edit();
        keep_header_comment(*target);
        // None stores an empty list of lines, which the getter reads back as None.
        target->comments.head = argument->text ? stored_comment_lines(*argument->text) : std::vector<std::string>();
        target->comments.modified = true;
        return 0;
    });
}

int node_set_comment_after(PyObject* self, PyObject* value, void*) {
    return guarded([&]() -> int {
        auto argument = text_argument(value, "text");
        if (!argument || !check_comment(*argument, true)) return -1;
        auto edit = borrow_for_editing(self);
        if (!edit) return -1;
        YamlNode* node = edit->node_or_raise();
        if (!node) return -1;
        // Lines after the content have a place only below a block
        // collection's last entry or at the end of the document.
        if (argument->text && !edit->handle->path.empty()) {
            // For example, a scalar, a flow mapping or an empty block sequence fails this test and
            // raises ValueError.
            const bool block_with_entries =
                node->style == CollectionStyle::Block && ((node->is(NodeType::Sequence) && !node->items().empty()) ||
                                                          (node->is(NodeType::Mapping) && !node->pairs().empty()));
            if (!block_with_entries) {
                PyErr_SetString(PyExc_ValueError, messages::kCommentAfterPlace);
                return -1;
            }
            // A block collection inside a flow one is written in flow.
            if (!check_written(*argument, unwritten_comment_lines(*edit->root(), edit->handle->path))) return -1;
        }
        edit->payload->note_edit();
        node->comments.foot = argument->text ? stored_comment_lines(*argument->text) : std::vector<std::string>();
        node->comments.modified = true;
        return 0;
    });
}

int node_set_anchor(PyObject* self, PyObject* value, void*) {
    return guarded([&]() -> int {
        auto argument = text_argument(value, "name");
        if (!argument) return -1;
        auto edit = borrow_for_editing(self);
        if (!edit) return -1;
        YamlNode* root = edit->root();
        // The node may be missing here; the name is validated first, so a bad name is reported
        // before a stale cursor.
        YamlNode* node = root ? walk_path(*root, edit->handle->path) : nullptr;
        if (const auto& name = argument->text) {
            // An empty name is refused before the character check runs.
            if (name->empty()) {
                PyErr_SetString(PyExc_ValueError, messages::kAnchorEmpty);
                return -1;
            }
            if (auto refused = refused_anchor_char(*name)) {
                raise_value_error(messages::kAnchorInvalid, {escaped_repr(*name, '"'), char_repr(*refused)});
                return -1;
            }
            // Two definitions of one name would bind the aliases after the
            // second to it: one node per name.
            if (root && anchor_defined_elsewhere(*root, *name, node,
                                                 &edit->payload->aliases_of(edit->handle->document_index))) {
                raise_value_error(messages::kAnchorUsed, {*name});
                return -1;
            }
        }
        if (!node) {
            PyErr_SetString(PyExc_KeyError, messages::kStaleNode);
            return -1;
        }
        // Clearing the anchor of an alias is still allowed; only setting one is refused.
        if (argument->text && node->is(NodeType::Alias)) {
            // "&y *x" does not load.
            PyErr_SetString(PyExc_ValueError, messages::kAnchorOnAlias);
            return -1;
        }
        // The mark is taken before set_anchor so that undo can roll back any change made before a
        // refusal.
        EditMark mark(*edit->payload);
        AliasLedger& aliases = edit->payload->aliases_of(edit->handle->document_index);
        if (auto set = set_anchor(*root, *node, std::move(argument->text), &aliases); !set) {
            mark.undo();
            raise_edit_refusal(set.error());
            return -1;
        }
        return 0;
    });
}

// One parameter, which may be passed by position or as the keyword "name", and must be given.
constexpr std::array<const char*, 1> kMakeAliasNames = {"name"};
constexpr Signature kMakeAliasSignature{
    .function = "make_alias", .names = kMakeAliasNames, .positional = 1, .required = 1};

PyObject* node_make_alias(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    return guarded([&]() -> PyRef {
        std::array<PyObject*, 1> bound{};
        if (!bind_arguments(kMakeAliasSignature, args, nargs, kwnames, bound)) return PyRef();
        // A name is required: None is no str here.
        auto argument = bound[0] == Py_None ? std::optional<TextArgument>() : text_argument(bound[0], "name");
        if (bound[0] == Py_None) {
            with_argument_note("name", [] {
                PyErr_Format(PyExc_TypeError, messages::kNotAStr, Py_TYPE(Py_None)->tp_name);
                return false;
            });
        }
        // In the None case the argument is left empty, so this returns the error set just above.
        if (!argument) return PyRef();
        // The text is present here, because None has already been turned away.
        const std::string& name = *argument->text;
        auto edit = borrow_for_editing(self);
        if (!edit) return PyRef();
        YamlNode* root = edit->root();
        // A document index past the end is reported as the anchor being absent.
        if (!root) {
            // A document that is gone holds no anchor either.
            raise_edit_refusal(EditRefusal{EditRefusal::Reason::NoAnchor, name});
            return PyRef();
        }
        EditMark mark(*edit->payload);
        AliasLedger& aliases = edit->payload->aliases_of(edit->handle->document_index);
        // A refusal undoes through the mark before the error is raised, as in node_set_anchor.
        if (auto made = make_alias_at(*root, edit->handle->path, name, &aliases); !made) {
            mark.undo();
            raise_edit_refusal(made.error());
            return PyRef();
        }
        return none();
    });
}

PyObject* node_detach(PyObject* self, PyObject*) {
    return guarded([&]() -> PyRef {
        // The cursor borrow is taken with handle_panics set to true here, unlike the setters.
        auto edit = borrow_for_editing(self, true);
        YamlNode* node = edit->node_or_raise();
        if (!node) return PyRef();
        if (!node->is(NodeType::Alias)) {
            PyErr_SetString(PyExc_TypeError, messages::kDetachNotAlias);
            return PyRef();
        }
        YamlNode copy;
        {
            // The definition the alias is bound to, as every read sees it.
            const AliasBindings bindings = AliasBindings::of_document(*edit->root());
            const YamlNode* definition = bindings.definition(*node);
            if (!definition) {
                // The KeyError message has the alias name filled in; if building the message
                // fails, its own error is left set.
                PyRef message = text_to_str(fill_message(messages::kDetachNoAnchor, {node->alias_name().view()}));
                if (message) PyErr_SetObject(PyExc_KeyError, message.get());
                return PyRef();
            }
            ExpansionLimits limits = copy_limits(bindings);
            auto copied = copy_for_detach(*definition, bindings, limits);
            // The document has not been changed yet, so an oversized copy leaves it as it was.
            if (!copied) {
                PyErr_SetString(PyExc_ValueError, messages::kAliasExpansionTooLarge);
                return PyRef();
            }
            copy = std::move(*copied);
        }
        // The copy is written where the alias stood, as deep as that is.
        if (!replacement_fits(*edit->root(), edit->handle->path, copy)) return PyRef();
        edit->payload->note_edit();
        copy.comments.modified = true;
        // The copy holds no alias: the one it replaces is the only one that goes.
        edit->payload->aliases_of(edit->handle->document_index).aliases_removed(*node);
        *node = std::move(copy);
        forget_key_node(*edit->payload, edit->handle->document_index, edit->handle->path);
        // Returns a new cursor on the same path, which now leads to the copy.
        return make_node(edit->handle->document, edit->handle->document_index, edit->handle->path);
    });
}

// ---- Slots. ----

PyObject* node_getitem(PyObject* self, PyObject* key) {
    return guarded([&]() -> PyRef {
        // Indexing takes the cursor borrow with handle_panics set to true, unlike the getters.
        auto n = read_node(self, true);
        if (!n) return PyRef();
        const HandleRead& read = n->read;
        AnchorTable anchors = read.anchor_table();
        // Following an alias first means indexing through it steps into the definition, and the
        // new path is built from the definition's path.
        const HandleTarget base =
            follow_alias(*read.payload, read.handle->document_index, *n->node, read.handle->path, anchors);
        // Raw key text: an integer is always a sequence position.
        auto segment = key_to_segment(key);
        if (!segment) return PyRef();
        // The step is only checked to exist now; the new cursor walks its path again each time it
        // is used.
        if (!text_step(*base.node, *segment, anchors)) {
            raise_key_error_for(*base.node, key);
            return PyRef();
        }
        // The new path is the base path with one segment appended; the receiving cursor is not
        // changed.
        NodePath path = base.path;
        path.push_back(std::move(*segment));
        return make_node(read.handle->document, read.handle->document_index, std::move(path));
    });
}

int node_contains(PyObject* self, PyObject* key) {
    return guarded([&]() -> int {
        auto n = read_node(self);
        if (!n) return -1;
        const HandleRead& read = n->read;
        AnchorTable anchors = read.anchor_table();
        const HandleTarget base =
            follow_alias(*read.payload, read.handle->document_index, *n->node, read.handle->path, anchors);
        // The int from has_key_text is returned as the sq_contains result.
        return has_key_text(*base.node, key, anchors);
    });
}

PyObject* node_repr(PyObject* self) {
    return guarded([&]() -> PyRef {
        // While an edit holds the document, repr_during_edit supplies the text or an error;
        // otherwise it falls through to a normal read.
        if (PyRef within = repr_during_edit(self); within || PyErr_Occurred()) return within;
        auto read = borrow_for_reading(self, false);
        if (!read) return PyRef();
        const YamlNode* node = read->resolve();
        // A stale cursor gets a fixed text rather than an error, so repr does not raise for it.
        if (!node) return PyRef::steal(PyUnicode_FromString(messages::kNodeReprStale));
        return PyRef::steal(PyUnicode_FromFormat(messages::kNodeRepr, kind_name(*node)));
    });
}

// make_alias uses the fastcall-with-keywords convention its argument binding expects; range and
// detach take no arguments.
PyMethodDef node_methods[] = {
    {"range", as_cfunction(node_range), METH_NOARGS, kRangeDoc},
    {"make_alias", as_cfunction(node_make_alias), METH_FASTCALL | METH_KEYWORDS, kMakeAliasDoc},
    {"detach", as_cfunction(node_detach), METH_NOARGS, kDetachDoc},
    {nullptr, nullptr, 0, nullptr},
};

// Entries with a null setter are read-only; value, the three comment attributes and anchor can
// also be set.
PyGetSetDef node_getset[] = {
    {"value", node_get_value, node_set_value, "The node's value as plain Python objects.", nullptr},
    {"line", node_get_line, nullptr, "The 1-based line where the node starts.", nullptr},
    {"column", node_get_column, nullptr, "The 1-based column where the node starts.", nullptr},
    {"offset", node_get_offset, nullptr, "The 0-based byte offset where the node starts.", nullptr},
    {"end_offset", node_get_end_offset, nullptr, "The 0-based byte offset just past the node.", nullptr},
    {"file", node_get_file, nullptr, "The path of the file the node was read from, or None.", nullptr},
    {"comment", node_get_comment, node_set_comment, "The inline comment after the node, without `#`, or None.",
     nullptr},
    {"comment_before", node_get_comment_before, node_set_comment_before,
     "The comment lines above the node (above its key, for a mapping value), or None.", nullptr},
    {"comment_after", node_get_comment_after, node_set_comment_after,
     "The comment lines after the node's content, or None.", nullptr},
    {"style", node_get_style, nullptr,
     "How the node is written: plain, single, double, literal, folded, block, flow, alias or null.", nullptr},
    {"anchor", node_get_anchor, node_set_anchor,
     "The node's anchor name, without `&`, or None. Of a value a directive produced, its content's: an included "
     "file's root keeps it in that file, other values take none; the anchor written on the directive stays on its "
     "line.",
     nullptr},
    {"tag", node_get_tag, nullptr, "The node's tag as written, or None.", nullptr},
    {"source_tag", node_get_source_tag, nullptr,
     "The directive tag that produced the node, or its own local tag, or None.", nullptr},
    {"source_target", node_get_source_target, nullptr, "The argument of the directive that produced the node, or None.",
     nullptr},
    {"is_secret", node_get_is_secret, nullptr, "The node comes from, or is, a `!secret` directive.", nullptr},
    {"is_env_var", node_get_is_env_var, nullptr, "The node comes from, or is, an `!env_var` directive.", nullptr},
    {"is_include", node_get_is_include, nullptr, "The node comes from, or is, one of the include directives.", nullptr},
    {"is_alias", node_get_is_alias, nullptr, "The node is an alias (`*name`).", nullptr},
    {"target", node_get_target, nullptr, "For an alias, the cursor on the node it refers to; else None.", nullptr},
    {"aliases", node_get_aliases, nullptr, "The cursors on the aliases that refer to this node.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Dealloc, traverse and clear are the handle_ functions; the mapping slot gives node[key] and the
// sequence slot gives the in operator.
PyType_Slot node_slots[] = {
    {Py_tp_doc, const_cast<char*>(kNodeDoc)},
    {Py_tp_dealloc, reinterpret_cast<void*>(handle_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(handle_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(handle_clear)},
    {Py_tp_repr, reinterpret_cast<void*>(node_repr)},
    {Py_tp_methods, node_methods},
    {Py_tp_getset, node_getset},
    {Py_mp_subscript, reinterpret_cast<void*>(node_getitem)},
    {Py_sq_contains, reinterpret_cast<void*>(node_contains)},
    {0, nullptr},
};

// Instances are plain HandleObjects; the "builtins." prefix sets the module name CPython reports
// for the type.
PyType_Spec node_spec = {
    .name = "builtins.OstrelNode",
    .basicsize = static_cast<int>(sizeof(HandleObject)),
    .itemsize = 0,
    .flags = kHandleTypeFlags,
    .slots = node_slots,
};

}  // namespace

// The type is created on the first call and returned from node_type_cell after that.
PyTypeObject* node_type() { return lazy_type(node_type_cell, node_spec, nullptr, "OstrelNode"); }

}  // namespace ostrel::ffi
