#include "ffi/convert/annotated_conversion.hpp"

#include <cstdint>
#include <type_traits>
#include <unordered_map>

#include "common/limits.hpp"
#include "decode/grammar_walk.hpp"
#include "ffi/convert/annotated_scalars.hpp"
#include "ffi/convert/key_cache.hpp"
#include "ffi/convert/node_to_python.hpp"
#include "ffi/runtime/entry.hpp"
#include "ffi/runtime/interpreter_stack.hpp"
#include "ffi/values/annotated.hpp"
#include "resolver/timestamp.hpp"

namespace ostrel::ffi {

namespace {

// "!!name" and the long form of the core tags: they only choose how a
// scalar resolves; every other tag goes to the caller's callbacks.
bool is_core_tag(std::string_view tag) noexcept {
    return (tag.size() >= 2 && tag.starts_with("!!")) ||
           (tag.size() >= kCoreTagPrefix.size() && tag.starts_with(kCoreTagPrefix));
}

// What the walk reads of a node, for both kinds of tree.
std::optional<std::string_view> tag_of(const YamlNode& node) {
    if (node.tag) return std::string_view(*node.tag);
    return std::nullopt;
}
std::optional<std::string_view> tag_of(const ContentNode& node) { return node.tag; }
bool anchored(const YamlNode& node) { return node.anchor.has_value(); }
std::string_view text_of(const YamlNode& node) { return node.scalar().text.view(); }
std::string_view text_of(const ContentNode& node) { return node.text; }
ScalarStyle style_of(const YamlNode& node) { return node.scalar().style; }
ScalarStyle style_of(const ContentNode& node) { return node.style; }
const IncludeSource* source_of(const YamlNode& node) { return node.source ? &*node.source : nullptr; }
const IncludeSource* source_of(const ContentNode&) { return nullptr; }

// The "%TAG" handles a document root's directives declare.
TagHandles declared_handles(const YamlNode& root) {
    TagHandles handles;
    for (const std::string& line : root.directives) {
        std::string_view rest = line;
        std::string_view words[3];
        for (std::string_view& word : words) {
            const std::size_t start = rest.find_first_not_of(" \t");
            if (start == std::string_view::npos) break;
            rest.remove_prefix(start);
            const std::size_t end = std::min(rest.find_first_of(" \t"), rest.size());
            word = rest.substr(0, end);
            rest.remove_prefix(end);
        }
        if (words[0] == "TAG" && !words[2].empty() && words[1].starts_with('!') && words[1].ends_with('!'))
            handles.try_emplace(std::string(words[1]), std::string(words[2]));
    }
    return handles;
}

// A "<<" key that merges: tagged merge (either spelling), or an untagged
// plain "<<".
template <class Node>
bool merges(const Node& key) {
    if (std::optional<std::string_view> tag = tag_of(key)) {
        return *tag == "!!merge" || (tag->size() == kCoreTagPrefix.size() + 5 && tag->starts_with(kCoreTagPrefix) &&
                                     tag->ends_with("merge"));
    }
    return key.is(NodeType::Scalar) && style_of(key) == ScalarStyle::Plain && text_of(key) == "<<";
}

// A date or time of an untagged plain scalar, read in the PyYAML-compatible
// mode only; empty (and no error) for anything else.
PyRef plain_timestamp(bool timestamps, std::string_view text, ScalarStyle style, std::optional<std::string_view> tag) {
    if (!timestamps || style != ScalarStyle::Plain || tag) return PyRef();
    if (auto timestamp = parse_timestamp(text)) {
        if (PyRef value = timestamp_to_python(*timestamp)) return value;
        PyErr_Clear();  // a date the datetime module refuses reads as text
    }
    return PyRef();
}

// A resolved scalar as a plain Python value.
PyRef resolved_to_python(ResolverMode mode, const ResolvedScalar& resolved, std::string_view text, ScalarStyle style,
                         std::optional<std::string_view> tag) {
    switch (resolved.kind) {
        case ResolvedKind::Null: return none();
        case ResolvedKind::Bool: return PyRef::borrow(resolved.boolean ? Py_True : Py_False);
        case ResolvedKind::Int: return PyRef::steal(PyLong_FromLongLong(resolved.integer));
        case ResolvedKind::Float: return PyRef::steal(PyFloat_FromDouble(resolved.floating));
        case ResolvedKind::String:
        case ResolvedKind::Merge: return utf8_to_str(text);
        case ResolvedKind::BigInt: return scalar_value_to_python(resolve_scalar_owned(mode, text, style, tag));
    }
    return none();
}

// An empty node: None, or what its tag makes of the empty text.
PyRef empty_node(ResolverMode mode, std::optional<std::string_view> tag) {
    if (!tag) return none();
    return scalar_value_to_python(resolve_scalar_owned(mode, "", ScalarStyle::Plain, tag));
}

struct Settings {
    ResolverMode mode;
    const ConversionOptions& options;
    bool annotate;
    bool annotate_numbers;
    std::span<const PyRef> files;
};

// One walk of one document. Content trees hold no aliases, so `anchors` is
// null for them.
template <class Node>
class Converter {
public:
    Converter(const Settings& settings, AnchorTable* anchors) : s_(settings), anchors_(anchors) {
        keys_.mode = settings.mode;
        keys_.timestamps = timestamps();
        keys_.anchors = anchors;
    }

    PyRef convert(const Node& node) {
        return with_interpreter_stack([&]() -> PyRef {
            if constexpr (std::is_same_v<Node, YamlNode>) {
                if (node.is(NodeType::Alias)) return alias(node);
                if (!node.directives.empty()) return document(node);
            }
            return content(node);
        });
    }

private:
    // A node other than an alias, its tag applied and its object shared.
    PyRef content(const Node& node) {
        // Tags are read as the plain decoder reads them: through the
        // document's "%TAG" handles (content trees keep them so).
        std::optional<std::string_view> tag = tag_of(node);
        std::string expanded;
        if (tag && handles_) {
            expand_tag(*handles_, *tag, expanded);
            tag = expanded;
        }
        bool shared = true;  // a PyYAML-mode date is neither tagged nor shared
        PyRef object;
        switch (node.type()) {
            case NodeType::Alias: return none();
            case NodeType::Scalar: object = scalar(node, tag, shared); break;
            case NodeType::Null: object = empty_node(s_.mode, tag); break;
            case NodeType::Sequence: object = sequence(node, tag); break;
            case NodeType::Mapping: object = mapping(node, tag); break;
        }
        if (!object || !shared) return object;
        if (tag && !is_core_tag(*tag)) {
            object = apply_custom_tag(*tag, std::move(object), s_.options);
            if (!object) return object;
        }
        if constexpr (std::is_same_v<Node, YamlNode>) {
            if (anchored(node)) cache_.insert_or_assign(&node, object);
        }
        return object;
    }

    bool timestamps() const noexcept { return s_.mode == ResolverMode::PyYamlCompat; }

    // A document root with directives: its "%TAG" handles hold below it.
    PyRef document(const YamlNode& root) {
        TagHandles handles = declared_handles(root);
        const TagHandles* outer = handles_;
        handles_ = handles.empty() ? nullptr : &handles;
        PyRef result = content(root);
        handles_ = outer;
        return result;
    }

    // An alias gives the object made for the node it is bound to; before
    // that node is converted (a key's anchor used in its own value), the
    // node is converted then, and shared from there on.
    PyRef alias(const YamlNode& node) {
        const YamlNode* definition = anchors_->definition(node);
        if (!definition) return none();
        if (auto cached = cache_.find(definition); cached != cache_.end()) return cached->second;
        return convert(*definition);
    }

    // The provenance of a node: the directive that produced it, else its own
    // tag unless that is a core tag. False with the error set.
    bool provenance(const Node& node, std::optional<std::string_view> own, PyRef& tag, PyRef& target) {
        if (const IncludeSource* source = source_of(node)) {
            tag = utf8_to_str(source->tag);
            target = utf8_to_str(source->target);
            return tag && target;
        }
        if (own && !is_core_tag(*own)) {
            tag = utf8_to_str(*own);
            return static_cast<bool>(tag);
        }
        return true;
    }

    PyObject* file_of(const Node& node) const {
        return node.span.file_id < s_.files.size() ? s_.files[node.span.file_id].get() : nullptr;
    }

    // The container fields of `node`; false with the error set.
    bool container_fields(const Node& node, std::optional<std::string_view> tag, AnnotationFields& fields) {
        fields.line = std::size_t{node.span.line} + 1;
        fields.column = std::size_t{node.span.column} + 1;
        fields.file = PyRef::borrow(file_of(node));
        fields.end_line = std::size_t{node.end_line} + 1;
        fields.end_column = std::size_t{node.end_column} + 1;
        fields.offset = node.span.offset;
        fields.end_offset = node.end_offset;
        return provenance(node, tag, fields.source_tag, fields.source_target);
    }

    PyRef scalar(const Node& node, std::optional<std::string_view> tag, bool& shared) {
        const std::string_view text = text_of(node);
        const ScalarStyle style = style_of(node);
        if (PyRef date = plain_timestamp(timestamps(), text, style, tag)) {
            shared = !s_.annotate;
            return date;
        }
        const ResolvedScalar resolved = resolve_scalar(s_.mode, text, style, tag);
        if (!s_.annotate) return resolved_to_python(s_.mode, resolved, text, style, tag);
        PyRef value;  // none: a string, made from the text by its class
        AnnotatedScalarClass cls = AnnotatedScalarClass::Str;
        switch (resolved.kind) {
            case ResolvedKind::String:
            case ResolvedKind::Merge: break;
            case ResolvedKind::Int:
                if (!s_.annotate_numbers) return resolved_to_python(s_.mode, resolved, text, style, tag);
                value = PyRef::steal(PyLong_FromLongLong(resolved.integer));
                cls = AnnotatedScalarClass::Int;
                break;
            case ResolvedKind::Float:
                if (!s_.annotate_numbers) return resolved_to_python(s_.mode, resolved, text, style, tag);
                value = PyRef::steal(PyFloat_FromDouble(resolved.floating));
                cls = AnnotatedScalarClass::Float;
                break;
            case ResolvedKind::Null:
            case ResolvedKind::Bool:
            case ResolvedKind::BigInt: return resolved_to_python(s_.mode, resolved, text, style, tag);
        }
        if (cls != AnnotatedScalarClass::Str && !value) return value;
        PyRef source_tag, source_target;
        if (!provenance(node, tag, source_tag, source_target)) return PyRef();
        const ScalarAnnotation annotation{
            .line = std::size_t{node.span.line} + 1,
            .column = std::size_t{node.span.column} + 1,
            .file = file_of(node),
            .end_line = std::size_t{node.end_line} + 1,
            .end_column = std::size_t{node.end_column} + 1,
            .style = style,
            .source_tag = source_tag.get(),
            .source_target = source_target.get(),
            .offset = node.span.offset,
            .end_offset = node.end_offset,
        };
        if (cls == AnnotatedScalarClass::Str) return make_annotated_str(text, annotation);
        return make_annotated_scalar(cls, value.get(), annotation);
    }

    PyRef sequence(const Node& node, std::optional<std::string_view> tag) {
        PyRef list;
        if (s_.annotate) {
            AnnotationFields fields;
            if (!container_fields(node, tag, fields)) return PyRef();
            list = make_annotated_list(std::move(fields));
            if (!list) return list;
        } else {
            list = PyRef::steal(PyList_New(0));
            if (!list) panic("could not create a Python list");
        }
        for (const Node& item : node.items()) {
            PyRef value = convert(item);
            if (!value || PyList_Append(list.get(), value.get()) < 0) return PyRef();
        }
        return list;
    }

    PyRef mapping(const Node& node, std::optional<std::string_view> tag) {
        PyRef dict;
        if (s_.annotate) {
            AnnotationFields fields;
            if (!container_fields(node, tag, fields)) return PyRef();
            dict = make_annotated_dict(std::move(fields));
            if (!dict) return dict;
            // As the interpreter does for new dicts: the collector need not
            // follow a dict of scalars, and the dict's insertion tracks it
            // again once it holds a container. The annotation holds only
            // strings.
            PyObject_GC_UnTrack(dict.get());
        } else {
            dict = PyRef::steal(PyDict_New());
            if (!dict) panic("could not create a Python dict");
        }
        const auto& pairs = node.pairs();
        bool merging = false;
        for (const auto& pair : pairs) merging = merging || merges(pair.key);
        bool preserved = false;
        for (const auto& pair : pairs) {
            PyRef value = convert(pair.value);
            if (!value) return value;
            std::uint32_t nesting = 0;
            if (merging && merges(pair.key)) {
                PyRef leftover;
                if (!merge_dict_into(dict.get(), value.get(), leftover, keys_.merged_entries, pair.key.span))
                    return PyRef();
                if (!leftover) continue;
                PyRef key = key_object(pair.key, nesting);
                if (!key || !apply_merge_key(dict.get(), key.get(), std::move(leftover), preserved, nesting))
                    return PyRef();
                continue;
            }
            PyRef key = key_object(pair.key, nesting);
            if (!key || set_key_item(dict.get(), key.get(), value.get(), nesting) < 0) return PyRef();
            // An ordinary "<<" key (quoted, or tagged otherwise) ends the
            // collecting of merge leftovers under that key.
            if (preserved && pair.key.is(NodeType::Scalar) && text_of(pair.key) == "<<") preserved = false;
        }
        return dict;
    }

    // A collection key (or an alias bound to one) becomes a plain tuple; any
    // other key is converted like a value.
    PyRef key_object(const Node& key, std::uint32_t& nesting) {
        nesting = 0;
        if constexpr (std::is_same_v<Node, YamlNode>) {
            const YamlNode* target = &key;
            if (key.is(NodeType::Alias)) target = anchors_->definition(key);
            if (target && (target->is(NodeType::Sequence) || target->is(NodeType::Mapping))) {
                return key_node_to_python(key, keys_, key_objects_, nesting);
            }
        } else if (key.is_collection()) {
            panic("a collection key reached the conversion of a content tree");
        }
        return convert(key);
    }

    const Settings& s_;
    AnchorTable* anchors_;
    // Anchored node -> the object made for it.
    std::unordered_map<const YamlNode*, PyRef> cache_;
    // The "%TAG" handles of the document being read, if it declares any.
    const TagHandles* handles_ = nullptr;
    // The plain conversion of collection keys, within the table's key budget.
    NodeConversion keys_;
    AnchorObjectCache key_objects_;
};

// One conversion, within the interpreter's reserve: on a failure the
// partial result and the objects the walk kept are freed in there.
template <class Node>
PyRef run(const Settings& settings, AnchorTable* anchors, const Node& node) {
    return with_interpreter_stack([&] { return Converter<Node>(settings, anchors).convert(node); });
}

}  // namespace

PyRef node_to_annotated_python(const YamlNode& node, std::span<const PyRef> files, ResolverMode mode,
                               AnchorTable& anchors, const ConversionOptions& options, bool annotate_numbers) {
    const Settings settings{mode, options, true, annotate_numbers, files};
    return run(settings, &anchors, node);
}

PyRef node_to_plain_python(const YamlNode& node, ResolverMode mode, AnchorTable& anchors,
                           const ConversionOptions& options) {
    const Settings settings{mode, options, false, false, {}};
    return run(settings, &anchors, node);
}

PyRef content_to_annotated_python(const ContentNode& node, std::span<const PyRef> files, ResolverMode mode,
                                  const ConversionOptions& options, bool annotate_numbers) {
    const Settings settings{mode, options, true, annotate_numbers, files};
    return run(settings, nullptr, node);
}

}  // namespace ostrel::ffi
