#include "ffi/classes/handles.hpp"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "ffi/classes/handle_slots.hpp"
#include "ffi/messages.hpp"
#include "ffi/runtime/interpreter_stack.hpp"
#include "ffi/runtime/ordinary_failure.hpp"
#include "nodes/key_index.hpp"
#include "nodes/scalar_key.hpp"
#include "resolver/timestamp.hpp"
#include "roundtrip/document_paths.hpp"
#include "value/key_identity.hpp"
#include "value/value.hpp"

namespace ostrel::ffi {

namespace {

PyRef make_handle(PyTypeObject* type, PyObject* document, std::uint32_t index, NodePath path) {
    PyRef self = PyRef::steal(type->tp_alloc(type, 0));
    if (!self) return self;
    HandleObject* handle = as_handle(self.get());
    handle->borrow = BorrowFlag();
    handle->document = Py_NewRef(document);
    handle->document_index = index;
    std::construct_at(&handle->path, std::move(path));
    return self;
}

// The UTF-8 text of a str; none when it has none (a lone surrogate: the
// error cleared) or on an error to pass on (still pending).
std::optional<std::string_view> str_text(PyObject* str) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(str, &size);
    if (!utf8) {
        clear_ordinary_failure();
        return std::nullopt;
    }
    return std::string_view(utf8, static_cast<std::size_t>(size));
}

// Matches one Python key against the key nodes of a mapping by value.
class KeyMatcher {
public:
    KeyMatcher(PyObject* key, const NodeConversion& conversion) : key_(key), conversion_(conversion) {
        // An exact str equals a key node's value only when that value is
        // the same string, which is the node's text: bytes decide.
        if (PyUnicode_CheckExact(key)) {
            text_ = str_text(key);
            failed_ = !text_ && PyErr_Occurred();
        }
    }

    // Whether the key node matches; none when an error to pass on (an
    // interrupt, MemoryError) came up, still pending. `same_text`: the
    // caller found the node by the str's text (a key index), so its text
    // need not be read again (never for an alias key, whose own name is
    // no text of its).
    std::optional<bool> matches(const YamlNode& written_key, bool same_text = false) const {
        if (failed_) return std::nullopt;
        // An alias key matches as what it stands for.
        const YamlNode& key_node = key_as_read(written_key, *conversion_.anchors);
        const std::optional<ScalarKey> scalar = scalar_key(key_node);
        if (!scalar) return false;
        if (text_) {
            if (!same_text && (scalar->text.size() != text_->size() || scalar->text != *text_)) return false;
            // The str's bytes, equal to the node's.
            const std::string_view text = *text_;
            if (!(conversion_.timestamps && scalar->style == ScalarStyle::Plain && !key_node.tag &&
                  parse_timestamp(text))) {
                const std::optional<std::string_view> tag =
                    key_node.tag ? std::optional<std::string_view>(*key_node.tag) : std::nullopt;
                const ResolvedKind kind = resolve_scalar(conversion_.mode, text, scalar->style, tag).kind;
                return kind == ResolvedKind::String || kind == ResolvedKind::Merge;
            }
        }
        AnchorObjectCache cache;
        PyRef value = node_to_python(key_node, conversion_, cache);
        if (!value) {
            if (!clear_ordinary_failure()) return std::nullopt;
            return false;
        }
        // The key's own __eq__ and __bool__ may fail: no match.
        PyRef equal = PyRef::steal(PyObject_RichCompare(value.get(), key_, Py_EQ));
        const int truth = equal ? PyObject_IsTrue(equal.get()) : -1;
        if (truth < 0) {
            if (!clear_ordinary_failure()) return std::nullopt;
            return false;
        }
        return truth == 1;
    }

private:
    PyObject* key_;
    const NodeConversion& conversion_;
    std::optional<std::string_view> text_;
    bool failed_ = false;  // reading the key's text raised an error to pass on
};

// The Python dict identity of a key whose equality the key index can stand
// for (value/key_identity.hpp): None, a bool, or an int or float of exactly
// those types (an exact str is looked up by its text). Anything else
// (subclasses included, whose __eq__ is their own) is compared pair by pair:
// none (also with an error to pass on pending).
std::optional<std::string> python_key_fingerprint(PyObject* key) {
    if (key == Py_None) return key_fingerprint(YamlValue::null());
    if (PyBool_Check(key)) return key_fingerprint(YamlValue::boolean(key == Py_True));
    if (PyLong_CheckExact(key)) {
        int overflow = 0;
        const long long v = PyLong_AsLongLongAndOverflow(key, &overflow);
        if (v == -1 && PyErr_Occurred()) {
            clear_ordinary_failure();
            return std::nullopt;
        }
        if (!overflow) return key_fingerprint(YamlValue::integer(static_cast<std::int64_t>(v)));
        PyRef digits = PyRef::steal(PyObject_Str(key));
        auto text = digits ? str_text(digits.get()) : std::nullopt;
        if (!text) {
            // Too many digits for str() (ValueError): compared pair by pair.
            clear_ordinary_failure();
            return std::nullopt;
        }
        return key_fingerprint(YamlValue::big_int(Text::borrow(*text)));
    }
    if (PyFloat_CheckExact(key)) return key_fingerprint(YamlValue::floating(PyFloat_AS_DOUBLE(key)));
    return std::nullopt;
}

// The mapping's key index with its text part, when the mapping has one.
const KeyIndex* text_index(const YamlNode& mapping) {
    try {
        KeyIndex* index = key_index_of(mapping);
        if (index) index->with_texts(mapping.pairs());
        return index;
    } catch (const std::bad_alloc&) {
        drop_key_index(mapping);  // scanned instead
        return nullptr;
    }
}

// The mapping's key index with its value part for this conversion, when the
// mapping has one and `key` can be looked up in it.
KeyIndex* value_index(const YamlNode& mapping, const NodeConversion& conversion) {
    try {
        KeyIndex* index = key_index_of(mapping);
        if (index) index->with_values(mapping.pairs(), conversion.mode, conversion.timestamps);
        return index;
    } catch (const std::bad_alloc&) {
        drop_key_index(mapping);  // scanned instead
        return nullptr;
    }
}

}  // namespace

std::optional<SharedBorrow> borrow_handle(HandleObject* handle, bool handle_panics) {
    if (handle_panics) return SharedBorrow::take_or_panic(handle->borrow);
    return SharedBorrow::take(handle->borrow);
}

std::optional<HandleRead> borrow_for_reading(PyObject* self, bool handle_panics) {
    HandleObject* handle = as_handle(self);
    std::optional<SharedBorrow> handle_borrow = borrow_handle(handle, handle_panics);
    if (!handle_borrow) return std::nullopt;
    SharedBorrow document_borrow = SharedBorrow::take_or_panic(as_document(handle->document)->borrow);
    return HandleRead{std::move(*handle_borrow), std::move(document_borrow), handle,
                      as_document(handle->document)->payload};
}

const YamlNode* HandleRead::resolve() const { return resolve_path(*payload, handle->document_index, handle->path); }

const YamlNode* resolve_or_raise(const HandleRead& read, const char* stale) {
    const YamlNode* node = read.resolve();
    if (!node) PyErr_SetString(PyExc_KeyError, stale);
    return node;
}

PyRef make_view(PyObject* document, std::uint32_t index, NodePath path) {
    return make_handle(document_view_type(), document, index, std::move(path));
}

PyRef make_node(PyObject* document, std::uint32_t index, NodePath path) {
    return make_handle(node_type(), document, index, std::move(path));
}

std::optional<PathSegment> key_to_segment(PyObject* key) {
    if (PyIndex_Check(key)) {
        PyRef index = PyRef::steal(PyNumber_Index(key));
        if (index) {
            // `unsigned long` is 32 bits on some targets: range by hand.
            const unsigned long long v = PyLong_AsUnsignedLongLong(index.get());
            if (!(v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) && v <= 0xFFFFFFFFULL) {
                return IndexSegment{static_cast<std::uint32_t>(v)};
            }
        }
        if (!clear_ordinary_failure()) return std::nullopt;
    }
    if (PyUnicode_Check(key)) {
        if (auto text = str_text(key)) return KeySegment{std::string(*text), 0};
        if (PyErr_Occurred()) return std::nullopt;
    }
    PyErr_SetString(PyExc_TypeError, messages::kMappingKeysType);
    return std::nullopt;
}

namespace {

// The slots of the pairs of `mapping` whose key matches `key`, ascending: all
// of them, or with `last_only` the last one. Shared by the two entries below.
template <class Found>
bool find_matching_pairs(const YamlNode& mapping, PyObject* key, const NodeConversion& conversion, bool last_only,
                         Found& found) {
    const auto& pairs = mapping.pairs();
    // Compares the pairs in `slots` (ascending) that the index cannot answer
    // for, one by one, into `found`: with `last_only` only those after the
    // one found so far. No code of the caller's runs here: the key is of a
    // built-in type.
    auto compare_each = [&](const KeyMatcher& matcher, const auto& slots) -> bool {
        for (std::size_t i = slots.size(); i-- > 0;) {
            const std::size_t slot = slots[i];
            if (last_only && found.size() > 0 && slot < found[0]) break;
            const std::optional<bool> match = matcher.matches(pairs.in_slot(slot).key);
            if (!match) return false;
            if (!*match) continue;
            if (last_only) {
                if (found.size() > 0) found.pop_back();
                found.push_back(slot);
                break;
            }
            found.push_back(slot);
        }
        return true;
    };
    if (pairs.size() >= kKeyIndexMinPairs && PyUnicode_CheckExact(key)) {
        // A key that reads as a string reads as its own text: only the pairs
        // with the str's text can match, and the scan's own test decides
        // among them (a plain date, for one, may read as a date).
        if (auto text = str_text(key)) {
            if (const KeyIndex* index = text_index(mapping)) {
                const KeyMatcher matcher(key, conversion);
                for (std::uint32_t rank = 0;; ++rank) {
                    const std::optional<std::size_t> at = index->find_text(*text, rank);
                    if (!at) break;
                    const std::optional<bool> match = matcher.matches(pairs.in_slot(*at).key, true);
                    if (!match) return false;
                    if (!*match) continue;
                    found.push_back(*at);
                    if (last_only) break;
                }
                std::reverse(found.begin(), found.end());
                if (index->alias_key_slots().empty()) return true;
                if (!compare_each(matcher, index->alias_key_slots())) return false;
                std::sort(found.begin(), found.end());
                return true;
            }
        }
        if (PyErr_Occurred()) return false;
    }
    std::optional<std::string> fingerprint;
    KeyIndex* index = nullptr;
    if (pairs.size() >= kKeyIndexMinPairs && !PyUnicode_CheckExact(key) && (fingerprint = python_key_fingerprint(key))) {
        index = value_index(mapping, conversion);
    }
    if (PyErr_Occurred()) return false;
    if (!index) {
        const KeyMatcher matcher(key, conversion);
        // The key's own __eq__ may run: the caller's borrow keeps the pairs
        // in place.
        for (auto at = pairs.end(); at != pairs.begin();) {
            --at;
            const std::optional<bool> match = matcher.matches(at->key);
            if (!match) return false;
            if (!*match) continue;
            found.push_back(at.slot());
            if (last_only) break;
        }
        std::reverse(found.begin(), found.end());
        return true;
    }
    if (last_only) {
        if (auto last = index->last_of(*fingerprint)) found.push_back(*last);
    } else {
        for (std::size_t slot : index->slots_of(*fingerprint)) found.push_back(slot);
    }
    if (!index->has_opaque() && index->alias_key_slots().empty()) return true;
    // The keys the index cannot speak for.
    const KeyMatcher matcher(key, conversion);
    if (!compare_each(matcher, index->opaque_slots()) || !compare_each(matcher, index->alias_key_slots())) {
        return false;
    }
    std::sort(found.begin(), found.end());
    return true;
}

// At most one position, without an allocation.
struct LastFound {
    std::optional<std::size_t> at;
    std::size_t size() const noexcept { return at ? 1 : 0; }
    std::size_t operator[](std::size_t) const noexcept { return *at; }
    std::size_t* begin() noexcept { return at ? &*at : nullptr; }
    std::size_t* end() noexcept { return at ? &*at + 1 : nullptr; }
    void push_back(std::size_t i) noexcept { at = i; }
    void pop_back() noexcept { at.reset(); }
};

}  // namespace

std::optional<std::vector<std::size_t>> matching_pairs(const YamlNode& mapping, PyObject* key,
                                                       const NodeConversion& conversion, bool last_only) {
    std::vector<std::size_t> found;
    if (!find_matching_pairs(mapping, key, conversion, last_only, found)) return std::nullopt;
    return found;
}

std::optional<std::size_t> last_matching_pair(const YamlNode& mapping, PyObject* key,
                                              const NodeConversion& conversion) {
    LastFound found;
    if (!find_matching_pairs(mapping, key, conversion, true, found)) return std::nullopt;
    return found.at;
}

Py_ssize_t distinct_key_count(const YamlNode& mapping, const NodeConversion& conversion) {
    if (mapping.pairs().size() >= kKeyIndexMinPairs) {
        if (const KeyIndex* index = value_index(mapping, conversion)) {
            if (auto count = index->distinct_keys()) return static_cast<Py_ssize_t>(*count);
        }
    }
    // The keys are freed within the interpreter's reserve: they may be deep
    // tuples.
    return with_interpreter_stack([&]() -> Py_ssize_t {
        PyRef keys = mapping_keys_list(mapping.pairs(), conversion);
        return keys ? PyList_GET_SIZE(keys.get()) : -1;
    });
}

int has_key_text(const YamlNode& node, PyObject* key, AnchorTable& anchors) {
    if (!node.is(NodeType::Mapping) || !PyUnicode_Check(key)) return 0;
    auto text = str_text(key);
    if (!text) return PyErr_Occurred() ? -1 : 0;
    return find_key_slot_as_read(node, *text, anchors).has_value() ? 1 : 0;
}

bool text_step(const YamlNode& node, PathSegment& segment, AnchorTable& anchors) {
    auto* key = std::get_if<KeySegment>(&segment);
    if (!key || !node.is(NodeType::Mapping)) return step_path(node, segment) != nullptr;
    const std::optional<std::size_t> slot = find_key_slot_as_read(node, key->text, anchors);
    if (!slot) return false;
    // The last pair with the text is named by it at rank 0, as the step
    // stands; a pair whose key is an alias by its own step.
    if (node.pairs().in_slot(*slot).key.is(NodeType::Alias)) {
        segment = key_segment(node, *slot);
    } else {
        key->rank = 0;
    }
    return true;
}

void raise_key_error(PyObject* key) {
    PyRef text = PyRef::steal(PyObject_Str(key));
    if (!text) {
        if (!clear_ordinary_failure()) return;
        text = PyRef::steal(PyUnicode_FromFormat(messages::kUnprintable, Py_TYPE(key)->tp_name));
        if (!text) return;
    }
    PyErr_SetObject(PyExc_KeyError, text.get());
}

void raise_key_error_for(const YamlNode& container, PyObject* key) {
    if (container.is(NodeType::Sequence)) {
        PyErr_SetString(PyExc_IndexError, messages::kIndexOutOfRange);
        return;
    }
    raise_key_error(key);
}

PyRef lookup_child(PyObject* document, std::uint32_t index, const NodePath& path, const YamlNode& node, PyObject* key,
                   const NodeConversion& conversion) {
    PathSegment segment;
    if (node.is(NodeType::Mapping)) {
        const auto& pairs = node.pairs();
        const std::optional<std::size_t> found = last_matching_pair(node, key, conversion);
        if (!found) {
            if (!PyErr_Occurred()) raise_key_error(key);
            return PyRef();
        }
        const std::size_t at = *found;
        const YamlNode& child = pairs.in_slot(at).value;
        // Only a view needs the path of the pair: a scalar's value is made
        // from the pair found.
        const YamlNode* shown = child.is(NodeType::Alias) ? conversion.anchors->definition(child) : &child;
        if (!shown || !shown->is_collection()) return view_or_value(document, index, NodePath(), child, conversion);
        segment = key_segment(node, at);
        NodePath child_path;
        child_path.reserve(path.size() + 1);
        child_path = path;
        child_path.push_back(std::move(segment));
        return view_or_value(document, index, std::move(child_path), child, conversion);
    } else {
        auto converted = key_to_segment(key);
        if (!converted) return PyRef();
        segment = std::move(*converted);
    }
    const YamlNode* child = step_path(node, segment);
    if (!child) {
        raise_key_error_for(node, key);
        return PyRef();
    }
    NodePath child_path;
    child_path.reserve(path.size() + 1);
    child_path = path;
    child_path.push_back(std::move(segment));
    return view_or_value(document, index, std::move(child_path), *child, conversion);
}

PyRef view_or_value(PyObject* document, std::uint32_t index, NodePath path, const YamlNode& node,
                    const NodeConversion& conversion) {
    const YamlNode* at = &node;
    if (at->is(NodeType::Alias)) {
        // Bindings lead to anchored nodes, which are never aliases.
        at = conversion.anchors->definition(*at);
        if (!at) return none();
    }
    if (at->is_collection()) return make_view(document, index, std::move(path));
    if (!node.is(NodeType::Alias)) return leaf_to_python(node, conversion);
    AnchorObjectCache cache;
    return node_to_python(node, conversion, cache);
}

HandleTarget follow_alias(const DocumentPayload& payload, std::uint32_t index, const YamlNode& node,
                          const NodePath& path, AnchorTable& anchors) {
    if (node.is(NodeType::Alias)) {
        if (const YamlNode* definition = anchors.definition(node)) {
            if (auto definition_path = path_to_node(payload.documents[index], definition)) {
                return HandleTarget{definition, std::move(*definition_path)};
            }
        }
    }
    return HandleTarget{&node, path};
}

const char* kind_name(const YamlNode& node) noexcept {
    switch (node.type()) {
        case NodeType::Scalar: return "scalar";
        case NodeType::Sequence: return "sequence";
        case NodeType::Mapping: return "mapping";
        case NodeType::Alias: return "alias";
        case NodeType::Null: return "null";
    }
    return "null";
}

PyRef range_tuple(const YamlNode& node) {
    auto one_based = [](std::uint32_t v) { return static_cast<unsigned long long>(v) + 1; };
    return PyRef::steal(Py_BuildValue("(KKKK)", one_based(node.span.line), one_based(node.span.column),
                                      one_based(node.end_line), one_based(node.end_column)));
}

PyRef repr_within_edit(PyObject* object, const DocumentPayload& edited) {
    if (is_document(object)) {
        if (as_document(object)->payload != &edited) return PyRef();
        return PyRef::steal(PyUnicode_FromFormat(messages::kDocumentRepr, edited.documents.size()));
    }
    const bool view = is_document_view(object);
    if (!view && !is_node(object)) return PyRef();
    // A handle's document and path are set when it is made and never
    // change: they are read without the handle's borrow, which an
    // assignment through this very view holds.
    const HandleObject* handle = as_handle(object);
    if (!handle->document || as_document(handle->document)->payload != &edited) return PyRef();
    const YamlNode* node = resolve_path(edited, handle->document_index, handle->path);
    if (!node) return PyRef::steal(PyUnicode_FromString(view ? messages::kViewReprStale : messages::kNodeReprStale));
    return PyRef::steal(PyUnicode_FromFormat(view ? messages::kViewRepr : messages::kNodeRepr, kind_name(*node)));
}

namespace {
// The payload of the document an edit on this thread is naming a refused
// value of (ReprWithinEdit).
thread_local const DocumentPayload* repr_edited = nullptr;
}  // namespace

ReprWithinEdit::ReprWithinEdit(const DocumentPayload* edited) noexcept : previous_(repr_edited) {
    repr_edited = edited;
}

ReprWithinEdit::~ReprWithinEdit() { repr_edited = previous_; }

PyRef HandleNames::repr_with_handles(PyObject* object) const {
    const ReprWithinEdit within(&edited_);
    return PyRef::steal(PyObject_Repr(object));
}

PyRef repr_during_edit(PyObject* self) { return repr_edited ? repr_within_edit(self, *repr_edited) : PyRef(); }

}  // namespace ostrel::ffi
