#include "ffi/convert/annotated_conversion.hpp"

#include <string>

#include "common/hash.hpp"
#include "common/stack_guard.hpp"
#include "ffi/classes/annotated.hpp"
#include "ffi/convert/annotated_scalars.hpp"
#include "ffi/convert/key_cache.hpp"
#include "ffi/runtime/entry.hpp"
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
std::optional<std::string_view> anchor_of(const YamlNode& node) {
    if (node.anchor) return std::string_view(*node.anchor);
    return std::nullopt;
}
std::optional<std::string_view> anchor_of(const ContentNode& node) { return node.anchor; }
std::string_view text_of(const YamlNode& node) { return node.scalar().text.view(); }
std::string_view text_of(const ContentNode& node) { return node.text; }
ScalarStyle style_of(const YamlNode& node) { return node.scalar().style; }
ScalarStyle style_of(const ContentNode& node) { return node.style; }
std::string_view alias_of(const YamlNode& node) { return node.alias_name().view(); }
std::string_view alias_of(const ContentNode& node) { return node.text; }
const IncludeSource* source_of(const YamlNode& node) { return node.source ? &*node.source : nullptr; }
const IncludeSource* source_of(const ContentNode&) { return nullptr; }

// A "<<" key that merges: tagged merge (either spelling), or an untagged
// plain "<<".
template <class Node>
bool merges(const Node& key) {
    if (std::optional<std::string_view> tag = tag_of(key)) {
        return *tag == "!!merge" ||
               (tag->size() == kCoreTagPrefix.size() + 5 && tag->starts_with(kCoreTagPrefix) && tag->ends_with("merge"));
    }
    return key.is(NodeType::Scalar) && style_of(key) == ScalarStyle::Plain && text_of(key) == "<<";
}

// A scalar (or empty node) as a plain Python value: resolved under the mode,
// an untagged plain timestamp as a date or datetime when `timestamps`.
PyRef plain_scalar(ResolverMode mode, bool timestamps, bool empty, std::string_view text, ScalarStyle style,
                   std::optional<std::string_view> tag) {
    if (empty) {
        if (!tag) return none();
        return scalar_value_to_python(resolve_scalar_owned(mode, "", ScalarStyle::Plain, tag));
    }
    if (timestamps && style == ScalarStyle::Plain && !tag) {
        if (auto timestamp = parse_timestamp(text)) {
            if (PyRef value = timestamp_to_python(*timestamp)) return value;
            PyErr_Clear();  // a date the datetime module refuses reads as text
        }
    }
    const ResolvedScalar resolved = resolve_scalar(mode, text, style, tag);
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

// Where an alias whose anchor has no object yet finds its node.
class TableAnchors {
public:
    explicit TableAnchors(const AnchorTable& table) noexcept : table_(table) {}
    const YamlNode* find(std::string_view name) const {
        auto found = table_.find(name);
        return found == table_.end() ? nullptr : &found->second;
    }
    const AnchorTable& table() const noexcept { return table_; }

private:
    const AnchorTable& table_;
};

// The same for content trees: the first node that defines the name, in the
// walk order of the anchor table (a node, then its items, or its keys and
// values pair by pair), over the roots the table would span. Content trees
// reach a conversion only without collection keys, where such a fallback
// can only meet a scalar (an anchored date, or a key's anchor used in its
// own value), whose table copy is the node itself.
class ContentAnchors {
public:
    explicit ContentAnchors(std::span<const ContentNode> roots) noexcept : roots_(roots) {}
    const ContentNode* find(std::string_view name) {
        if (!built_) build();
        auto found = definitions_.find(name);
        return found == definitions_.end() ? nullptr : found->second;
    }

private:
    void build() {
        built_ = true;
        std::vector<const ContentNode*> work;
        for (auto root = roots_.rbegin(); root != roots_.rend(); ++root) work.push_back(&*root);
        while (!work.empty()) {
            const ContentNode* node = work.back();
            work.pop_back();
            if (node->anchor) definitions_.try_emplace(*node->anchor, node);
            if (node->is(NodeType::Sequence)) {
                auto items = node->items();
                for (auto it = items.rbegin(); it != items.rend(); ++it) work.push_back(&*it);
            } else if (node->is(NodeType::Mapping)) {
                auto pairs = node->pairs();
                for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
                    work.push_back(&it->value);
                    work.push_back(&it->key);
                }
            }
        }
    }

    std::span<const ContentNode> roots_;
    bool built_ = false;
    SeededMap<std::string_view, const ContentNode*> definitions_;
};

struct Settings {
    ResolverMode mode;
    const ConversionOptions& options;
    bool annotate;
    bool annotate_numbers;
    std::span<const PyRef> files;
};

// One walk of one tree. `Anchors` gives the fallback node of an alias.
template <class Node, class Anchors>
class Converter {
public:
    Converter(const Settings& settings, Anchors& anchors, AnchorObjectCache& cache)
        : s_(settings), anchors_(anchors), cache_(cache), timestamps_(settings.mode == ResolverMode::PyYamlCompat) {}

    PyRef convert(const Node& node) {
        bool keep = true;  // a PyYAML-mode date is neither tagged nor cached
        PyRef object;
        switch (node.type()) {
            case NodeType::Alias: return alias(node);
            case NodeType::Scalar:
                if (s_.annotate) {
                    object = annotated_scalar(node, keep);
                } else {
                    object = plain_scalar(s_.mode, timestamps_, false, text_of(node), style_of(node), tag_of(node));
                }
                break;
            case NodeType::Null:
                object = plain_scalar(s_.mode, timestamps_, true, {}, ScalarStyle::Plain, tag_of(node));
                break;
            case NodeType::Sequence: object = with_stack_guard([&] { return sequence(node); }); break;
            case NodeType::Mapping: object = with_stack_guard([&] { return mapping(node); }); break;
        }
        if (!object || !keep) return object;
        const std::optional<std::string_view> tag = tag_of(node);
        if (tag && !is_core_tag(*tag)) {
            object = apply_custom_tag(*tag, std::move(object), s_.options);
            if (!object) return object;
        }
        if (const std::optional<std::string_view> anchor = anchor_of(node))
            cache_.insert_or_assign(std::string(*anchor), object);
        return object;
    }

private:
    PyRef alias(const Node& node) {
        const std::string_view name = alias_of(node);
        if (auto cached = cache_.find(name); cached != cache_.end()) return cached->second;
        if (const Node* target = anchors_.find(name)) return with_stack_guard([&] { return convert(*target); });
        return none();
    }

    // The provenance of a node: the directive that produced it, else its own
    // tag unless that is a core tag. False with the error set.
    bool provenance(const Node& node, PyRef& tag, PyRef& target) {
        if (const IncludeSource* source = source_of(node)) {
            tag = utf8_to_str(source->tag);
            target = utf8_to_str(source->target);
            return tag && target;
        }
        const std::optional<std::string_view> own = tag_of(node);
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
    bool container_fields(const Node& node, AnnotationFields& fields) {
        fields.line = std::size_t{node.span.line} + 1;
        fields.column = std::size_t{node.span.column} + 1;
        fields.file = PyRef::borrow(file_of(node));
        fields.end_line = std::size_t{node.end_line} + 1;
        fields.end_column = std::size_t{node.end_column} + 1;
        fields.offset = node.span.offset;
        fields.end_offset = node.end_offset;
        return provenance(node, fields.source_tag, fields.source_target);
    }

    PyRef annotated_scalar(const Node& node, bool& keep) {
        const std::string_view text = text_of(node);
        const ScalarStyle style = style_of(node);
        const std::optional<std::string_view> tag = tag_of(node);
        if (timestamps_ && style == ScalarStyle::Plain && !tag) {
            if (auto timestamp = parse_timestamp(text)) {
                if (PyRef value = timestamp_to_python(*timestamp)) {
                    keep = false;
                    return value;
                }
                PyErr_Clear();  // a date the datetime module refuses reads as text
            }
        }
        const ResolvedScalar resolved = resolve_scalar(s_.mode, text, style, tag);
        PyRef value;  // none: a string, made from the text by its class
        AnnotatedScalarClass cls = AnnotatedScalarClass::Str;
        switch (resolved.kind) {
            case ResolvedKind::String:
            case ResolvedKind::Merge: break;
            case ResolvedKind::Int:
                value = PyRef::steal(PyLong_FromLongLong(resolved.integer));
                if (!s_.annotate_numbers) return value;
                cls = AnnotatedScalarClass::Int;
                break;
            case ResolvedKind::Float:
                value = PyRef::steal(PyFloat_FromDouble(resolved.floating));
                if (!s_.annotate_numbers) return value;
                cls = AnnotatedScalarClass::Float;
                break;
            case ResolvedKind::Null:
            case ResolvedKind::Bool:
            case ResolvedKind::BigInt: return plain_scalar(s_.mode, false, false, text, style, tag);
        }
        if (cls != AnnotatedScalarClass::Str && !value) return value;
        PyRef source_tag, source_target;
        if (!provenance(node, source_tag, source_target)) return PyRef();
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

    PyRef sequence(const Node& node) {
        PyRef list;
        if (s_.annotate) {
            AnnotationFields fields;
            if (!container_fields(node, fields)) return PyRef();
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

    PyRef mapping(const Node& node) {
        PyRef dict;
        if (s_.annotate) {
            AnnotationFields fields;
            if (!container_fields(node, fields)) return PyRef();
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
                if (!merge_dict_into(dict.get(), value.get(), leftover)) return PyRef();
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

    // A collection key becomes a plain tuple; any other key is converted
    // like a value.
    PyRef key_object(const Node& key, std::uint32_t& nesting) {
        nesting = 0;
        if constexpr (std::is_same_v<Node, YamlNode>) {
            if (node_is_collection(key, anchors_.table())) {
                const NodeConversion plain{.mode = s_.mode, .timestamps = timestamps_, .anchors = &anchors_.table()};
                return key_node_to_python(key, plain, cache_, nesting);
            }
        } else if (key.is_collection()) {
            panic("a collection key reached the conversion of a content tree");
        }
        return convert(key);
    }

    const Settings& s_;
    Anchors& anchors_;
    AnchorObjectCache& cache_;
    const bool timestamps_;
};

template <class Node, class Anchors>
PyRef run(const Node& node, const Settings& settings, Anchors& anchors, AnchorObjectCache& cache) {
    return with_stack_guard([&] { return Converter<Node, Anchors>(settings, anchors, cache).convert(node); });
}

}  // namespace

PyRef node_to_annotated_python(const YamlNode& node, std::span<const PyRef> files, ResolverMode mode,
                               const AnchorTable& anchors, const ConversionOptions& options, bool annotate_numbers,
                               AnchorObjectCache& cache) {
    const Settings settings{mode, options, true, annotate_numbers, files};
    TableAnchors table(anchors);
    return run(node, settings, table, cache);
}

PyRef node_to_plain_python(const YamlNode& node, ResolverMode mode, const AnchorTable& anchors,
                           const ConversionOptions& options, AnchorObjectCache& cache) {
    const Settings settings{mode, options, false, false, {}};
    TableAnchors table(anchors);
    return run(node, settings, table, cache);
}

PyRef content_to_annotated_python(const ContentNode& node, std::span<const ContentNode> anchor_roots,
                                  std::span<const PyRef> files, ResolverMode mode, const ConversionOptions& options,
                                  bool annotate_numbers, AnchorObjectCache& cache) {
    const Settings settings{mode, options, true, annotate_numbers, files};
    ContentAnchors anchors(anchor_roots);
    return run(node, settings, anchors, cache);
}

}  // namespace ostrel::ffi
