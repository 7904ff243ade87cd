#include "ffi/convert/node_to_python.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "common/limits.hpp"
#include "decode/messages.hpp"
#include "ffi/convert/key_cache.hpp"
#include "ffi/errors.hpp"
#include "ffi/convert/to_python.hpp"
#include "ffi/messages.hpp"
#include "ffi/runtime/interpreter_stack.hpp"
#include "resolver/timestamp.hpp"

namespace ostrel::ffi {

namespace {

std::optional<std::string_view> tag_of(const YamlNode& node) {
    if (node.tag) return std::string_view(*node.tag);
    return std::nullopt;
}

// Dict operations with a key whose tuples nest `key_nesting` deep: the
// interpreter hashes and compares the key by recursing through every level,
// and keys reached through alias copies nest far deeper than any text.
int set_item(PyObject* dict, PyObject* key, PyObject* value, std::uint32_t key_nesting) {
    return with_key_stack(key_nesting, [&] { return PyDict_SetItem(dict, key, value); });
}

int contains(PyObject* dict, PyObject* key, std::uint32_t key_nesting) {
    return with_key_stack(key_nesting, [&] { return PyDict_Contains(dict, key); });
}

PyObject* get_item(PyObject* dict, PyObject* key, std::uint32_t key_nesting) {
    return with_key_stack(key_nesting, [&] { return PyDict_GetItemWithError(dict, key); });
}

// How deep the tuples of a key made here nest (0 for anything else), without
// recursion: for the keys a merge copies from a converted dict.
std::uint32_t tuple_nesting(PyObject* key) {
    if (!PyTuple_Check(key)) return 0;
    std::uint32_t deepest = 0;
    std::vector<std::pair<PyObject*, std::uint32_t>> pending{{key, 1}};
    while (!pending.empty()) {
        auto [tuple, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(tuple); ++i) {
            PyObject* item = PyTuple_GET_ITEM(tuple, i);
            if (PyTuple_Check(item)) pending.emplace_back(item, depth + 1);
        }
    }
    return deepest;
}

class NodeConverter {
public:
    NodeConverter(const NodeConversion& conversion, AnchorObjectCache& cache) : c_(conversion), cache_(cache) {}

    PyRef convert(const YamlNode& node) {
        return with_interpreter_stack([&]() -> PyRef {
            PyRef result = convert_content(node);
            if (result && node.anchor && !node.is(NodeType::Alias)) cache_.insert_or_assign(&node, result);
            return result;
        });
    }

    // The key's hashable form; `nesting` receives how deep its tuples nest.
    PyRef key(const YamlNode& node, std::uint32_t& nesting) {
        return with_interpreter_stack([&]() -> PyRef {
            nesting = 0;
            if (!take_unit()) return PyRef();
            if (node.is(NodeType::Scalar) || node.is(NodeType::Null)) return scalar_key(node);
            if (node.is(NodeType::Alias)) {
                const YamlNode* definition = c_.anchors->definition(node);
                if (!definition) return none();
                if (definition->is(NodeType::Scalar) || definition->is(NodeType::Null)) return scalar_key(*definition);
                // Collection keys are never served from the cache: their key
                // form is a tuple, not the list or dict made for the node.
                if (expanding()) return follow([&] { return key(*definition, nesting); });
                if (auto made = c_.expanded_keys.find(definition); made != c_.expanded_keys.end()) {
                    nesting = made->second.second;
                    return made->second.first;
                }
                PyRef expanded = expand([&] { return key(*definition, nesting); });
                if (expanded) c_.expanded_keys.emplace(definition, std::make_pair(expanded, nesting));
                return expanded;
            }
            if (node.is(NodeType::Sequence)) {
                const auto& items = node.items();
                PyRef tuple = PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
                if (!tuple) return tuple;
                std::uint32_t deepest = 0;
                for (std::size_t i = 0; i < items.size(); ++i) {
                    std::uint32_t inner = 0;
                    PyRef item = key(items[i], inner);
                    if (!item) return item;
                    if (inner > deepest) deepest = inner;
                    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), item.release());
                }
                nesting = deepest + 1;
                return tuple;
            }
            const auto& pairs = node.pairs();
            PyRef tuple = PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(pairs.size())));
            if (!tuple) return tuple;
            std::uint32_t deepest = 0;
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                std::uint32_t key_inner = 0, value_inner = 0;
                PyRef k = key(pairs[i].key, key_inner);
                if (!k) return k;
                PyRef v = key(pairs[i].value, value_inner);
                if (!v) return v;
                PyRef pair = PyRef::steal(PyTuple_Pack(2, k.get(), v.get()));
                if (!pair) return pair;
                deepest = std::max({deepest, key_inner, value_inner});
                PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), pair.release());
            }
            nesting = deepest + 2;
            return tuple;
        });
    }

private:
    // A scalar is its own key form: an anchored one gives the object made for
    // its node, as its aliases do as values (a NaN key reached through the
    // anchor again is the same object, so the same key).
    PyRef scalar_key(const YamlNode& node) {
        if (node.anchor) {
            if (auto cached = cache_.find(&node); cached != cache_.end()) return cached->second;
            if (auto made = c_.definition_values.find(&node); made != c_.definition_values.end()) return made->second;
        }
        return convert(node);
    }

    // A key read through an alias is its anchored node's key form expanded:
    // the node read again from the trees with every alias inside it
    // followed in turn, under the table's limits (a key's form is hashed
    // through all of its content, so sharing would not make it cheap).
    bool expanding() const noexcept { return hops_ >= 0; }

    // One node of a key's expansion takes a unit of the table's key budget;
    // past the hop limit or the budget the read fails with ValueError.
    bool take_unit() {
        if (!expanding()) return true;
        std::uint32_t& budget = c_.anchors->key_budget();
        if (static_cast<std::uint32_t>(hops_) > kMaxAliasHops || budget == 0) {
            PyErr_SetString(PyExc_ValueError, messages::kAliasExpansionTooLarge);
            return false;
        }
        --budget;
        return true;
    }

    template <class F>
    PyRef expand(F read) {
        hops_ = 0;
        PyRef result = read();
        hops_ = -1;
        return result;
    }

    template <class F>
    PyRef follow(F read) {
        ++hops_;
        PyRef result = read();
        --hops_;
        return result;
    }

    PyRef convert_content(const YamlNode& node) {
        switch (node.type()) {
            case NodeType::Scalar:
            case NodeType::Null: return leaf_to_python(node, c_);
            case NodeType::Sequence: {
                PyRef list = PyRef::steal(PyList_New(0));
                if (!list) return list;
                for (const YamlNode& item : node.items()) {
                    PyRef value = convert(item);
                    if (!value || PyList_Append(list.get(), value.get()) < 0) return PyRef();
                }
                return list;
            }
            case NodeType::Mapping: return mapping(node.pairs());
            case NodeType::Alias: {
                // The object made for the anchored node, made now when it
                // was not yet (it lies outside what is being converted, or
                // was read as a key): bindings lead backwards, so this ends,
                // and every anchored node is converted once.
                const YamlNode* definition = c_.anchors->definition(node);
                if (!definition) return none();
                if (auto cached = cache_.find(definition); cached != cache_.end()) return cached->second;
                if (auto made = c_.definition_values.find(definition); made != c_.definition_values.end()) {
                    return made->second;
                }
                PyRef value = convert(*definition);
                if (value) c_.definition_values.emplace(definition, value);
                return value;
            }
        }
        return none();
    }

    PyRef mapping(const NodePairs& pairs) {
        PyRef dict = PyRef::steal(PyDict_New());
        if (!dict) return dict;
        bool merges = false;
        for (const NodePair& pair : pairs) merges = merges || is_merge_key(pair.key);
        bool preserved = false;
        for (const NodePair& pair : pairs) {
            if (!merges) {
                std::uint32_t nesting = 0;
                PyRef k = key(pair.key, nesting);
                if (!k) return k;
                PyRef v = convert(pair.value);
                if (!v || set_item(dict.get(), k.get(), v.get(), nesting) < 0) return PyRef();
                continue;
            }
            PyRef v = convert(pair.value);
            if (!v) return v;
            if (is_merge_key(pair.key)) {
                PyRef leftover;
                if (!merge_into(dict.get(), v.get(), leftover, c_.merged_entries, pair.key.span)) return PyRef();
                if (!leftover) continue;
                std::uint32_t nesting = 0;
                PyRef k = key(pair.key, nesting);
                if (!k || !apply_merge_key(dict.get(), k.get(), std::move(leftover), preserved, nesting))
                    return PyRef();
                continue;
            }
            std::uint32_t nesting = 0;
            PyRef k = key(pair.key, nesting);
            if (!k || set_item(dict.get(), k.get(), v.get(), nesting) < 0) return PyRef();
            // An ordinary "<<" key (quoted, or tagged otherwise) ends the
            // collecting of merge leftovers under that key.
            if (preserved && pair.key.is(NodeType::Scalar) && pair.key.scalar().text == "<<") preserved = false;
        }
        return dict;
    }

public:
    // Merges `value` into `target`: a dict's entries where target has no
    // equal key, a list's items one by one. What cannot merge is the
    // leftover (a list of the items' leftovers, for a list).
    static bool merge_into(PyObject* target, PyObject* value, PyRef& leftover, std::uint64_t& merged,
                           const Span& at) {
        if (value == Py_None) return true;
        if (PyDict_Check(value)) {
            merged += static_cast<std::uint64_t>(PyDict_GET_SIZE(value));
            if (merged > kAliasNodeBudget) {
                raise_exception(parse_error_exception(decode_messages::kAliasBomb, at));
                return false;
            }
            PyObject* k = nullptr;
            PyObject* v = nullptr;
            Py_ssize_t position = 0;
            while (PyDict_Next(value, &position, &k, &v)) {
                const std::uint32_t nesting = tuple_nesting(k);
                const int present = contains(target, k, nesting);
                if (present < 0) return false;
                if (!present && set_item(target, k, v, nesting) < 0) return false;
            }
            return true;
        }
        if (PyList_Check(value)) {
            PyRef leftovers;
            for (Py_ssize_t i = 0; i < PyList_GET_SIZE(value); ++i) {
                PyRef item = PyRef::borrow(PyList_GET_ITEM(value, i));
                PyRef rest;
                if (!with_interpreter_stack([&] { return merge_into(target, item.get(), rest, merged, at); }))
                    return false;
                if (!rest) continue;
                if (!leftovers && !(leftovers = PyRef::steal(PyList_New(0)))) return false;
                if (PyList_Append(leftovers.get(), rest.get()) < 0) return false;
            }
            leftover = std::move(leftovers);
            return true;
        }
        leftover = PyRef::borrow(value);
        return true;
    }

    // Keeps what a merge key could not merge under the key itself: the first
    // time as it is, then gathered into a list.
    static bool apply_merge_key(PyObject* target, PyObject* k, PyRef leftover, bool& preserved, std::uint32_t nesting) {
        if (!preserved) {
            const int present = contains(target, k, nesting);
            if (present < 0) return false;
            if (present) return true;
            if (set_item(target, k, leftover.get(), nesting) < 0) return false;
            preserved = true;
            return true;
        }
        PyRef stored = PyRef::borrow(get_item(target, k, nesting));
        if (!stored) {
            if (PyErr_Occurred()) return false;
            stored = none();
        }
        if (!PyList_Check(stored.get())) {
            PyRef list = PyRef::steal(PyList_New(0));
            if (!list || PyList_Append(list.get(), stored.get()) < 0) return false;
            if (set_item(target, k, list.get(), nesting) < 0) return false;
            stored = std::move(list);
        }
        if (PyList_Check(leftover.get())) {
            const Py_ssize_t end = PyList_GET_SIZE(stored.get());
            return PyList_SetSlice(stored.get(), end, end, leftover.get()) == 0;
        }
        return PyList_Append(stored.get(), leftover.get()) == 0;
    }

private:
    const NodeConversion& c_;
    AnchorObjectCache& cache_;
    // -1 while reading nodes of the trees; inside an expansion, the aliases
    // followed since it began.
    std::int32_t hops_ = -1;
};

}  // namespace

NodeConversion::~NodeConversion() {
    if (definition_values.empty() && expanded_keys.empty()) return;
    with_interpreter_stack([&] {
        definition_values.clear();
        expanded_keys.clear();
    });
}

PyRef leaf_to_python(const YamlNode& node, const NodeConversion& conversion) {
    if (node.is(NodeType::Null)) {
        if (!node.tag) return none();
        return scalar_value_to_python(resolve_scalar_owned(conversion.mode, "", ScalarStyle::Plain, tag_of(node)));
    }
    const ScalarContent& content = node.scalar();
    if (conversion.mode == ResolverMode::Yaml12Core && content.style == ScalarStyle::Plain && !node.tag) {
        // The commonest value, which no timestamp looks like.
        if (auto number = quick_decimal_yaml12(content.text.view())) return PyRef::steal(PyLong_FromLongLong(*number));
    }
    if (conversion.timestamps && content.style == ScalarStyle::Plain && !node.tag) {
        if (auto timestamp = parse_timestamp(content.text.view())) {
            PyRef value = timestamp_to_python(*timestamp);
            if (value) return value;
            PyErr_Clear();  // a date the datetime module refuses reads as text
        }
    }
    return scalar_value_to_python(
        resolve_scalar_owned(conversion.mode, content.text.view(), content.style, tag_of(node)));
}

PyRef scalar_value_to_python(const ScalarValue& value) {
    switch (value.kind) {
        case ScalarKind::Null: return none();
        case ScalarKind::Bool: return PyRef::borrow(value.boolean ? Py_True : Py_False);
        case ScalarKind::Int: return PyRef::steal(PyLong_FromLongLong(value.integer));
        case ScalarKind::BigInt: return bigint_to_python(value.text.view());
        case ScalarKind::Float: return PyRef::steal(PyFloat_FromDouble(value.floating));
        case ScalarKind::String: return utf8_to_str(value.text.view());
    }
    return none();
}

bool is_merge_key(const YamlNode& key) {
    if (key.tag) return *key.tag == "!!merge" || *key.tag == std::string(kCoreTagPrefix) + "merge";
    return key.is(NodeType::Scalar) && key.scalar().style == ScalarStyle::Plain && key.scalar().text == "<<";
}

PyRef node_to_python(const YamlNode& node, const NodeConversion& conversion, AnchorObjectCache& cache) {
    return NodeConverter(conversion, cache).convert(node);
}

PyRef key_node_to_python(const YamlNode& key, const NodeConversion& conversion, AnchorObjectCache& cache) {
    std::uint32_t nesting = 0;
    return NodeConverter(conversion, cache).key(key, nesting);
}

PyRef key_node_to_python(const YamlNode& key, const NodeConversion& conversion, AnchorObjectCache& cache,
                         std::uint32_t& nesting) {
    return NodeConverter(conversion, cache).key(key, nesting);
}

int set_key_item(PyObject* dict, PyObject* key, PyObject* value, std::uint32_t key_nesting) {
    return set_item(dict, key, value, key_nesting);
}

bool merge_dict_into(PyObject* target, PyObject* value, PyRef& leftover, std::uint64_t& merged, const Span& at) {
    return NodeConverter::merge_into(target, value, leftover, merged, at);
}

bool apply_merge_key(PyObject* target, PyObject* key, PyRef leftover, bool& preserved, std::uint32_t key_nesting) {
    return NodeConverter::apply_merge_key(target, key, std::move(leftover), preserved, key_nesting);
}

PyRef mapping_keys_list(const NodePairs& pairs, const NodeConversion& conversion) {
    // Within the interpreter's reserve: the dict of keys seen (and the list,
    // on a failure) are freed in there.
    return with_interpreter_stack([&]() -> PyRef {
        PyRef result = PyRef::steal(PyList_New(0));
        PyRef seen = PyRef::steal(PyDict_New());
        if (!result || !seen) return PyRef();
        AnchorObjectCache key_cache;
        for (const NodePair& pair : pairs) {
            std::uint32_t nesting = 0;
            PyRef hashable = NodeConverter(conversion, key_cache).key(pair.key, nesting);
            if (!hashable) return hashable;
            const int present = contains(seen.get(), hashable.get(), nesting);
            if (present < 0) return PyRef();
            if (present) continue;
            if (set_item(seen.get(), hashable.get(), Py_None, nesting) < 0) return PyRef();
            AnchorObjectCache fresh;
            PyRef value = node_to_python(pair.key, conversion, fresh);
            if (!value || PyList_Append(result.get(), value.get()) < 0) return PyRef();
        }
        return result;
    });
}

}  // namespace ostrel::ffi
