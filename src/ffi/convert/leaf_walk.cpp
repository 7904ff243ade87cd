/*
 * Builds a Python list of (path tuple, value) pairs by recursive descent over a node tree.
 * walk_leaves makes the list and one LeafWalker. walk enters sequences and mappings, descend
 * pushes each step onto the shared path_ stack around the recursive call, and leaf converts a leaf
 * and copies the stack into a tuple. The first failure returns false through every level, and
 * walk_leaves then drops the partly filled list.
 */
#include "ffi/convert/leaf_walk.hpp"

#include <vector>

#include "ffi/runtime/interpreter_stack.hpp"
#include "nodes/scalar_key.hpp"

namespace ostrel::ffi {

namespace {

class LeafWalker {
public:
    LeafWalker(const NodeConversion& conversion, PyObject* out) : conversion_(conversion), out_(out) {}

    bool walk(const YamlNode& node) {
        return with_interpreter_stack([&]() -> bool {
            if (node.is(NodeType::Sequence)) {
                const auto& items = node.items();
                for (std::size_t i = 0; i < items.size(); ++i) {
                    // Steps are Python ints, so the items of [a, b] are reached through steps 0
                    // and 1.
                    PyRef position = PyRef::steal(PyLong_FromSize_t(i));
                    if (!position || !descend(std::move(position), items[i])) return false;
                }
                return true;
            }
            if (node.is(NodeType::Mapping)) {
                for (const NodePair& pair : node.pairs()) {
                    if (!scalar_key(pair.key)) continue;
                    // Each key and each leaf converts with its own empty cache, so no anchor
                    // object made for one conversion is looked up by another.
                    AnchorObjectCache cache;
                    PyRef key = node_to_python(pair.key, conversion_, cache);
                    if (!key || !descend(std::move(key), pair.value)) return false;
                }
                return true;
            }
            return leaf(node);
        });
    }

private:
    bool descend(PyRef step, const YamlNode& child) {
        path_.push_back(std::move(step));
        const bool ok = walk(child);
        // The pop runs on failure too, so path_ stays matched to the current depth.
        path_.pop_back();
        return ok;
    }

    bool leaf(const YamlNode& node) {
        AnchorObjectCache cache;
        PyRef value = node_to_python(node, conversion_, cache);
        if (!value) return false;
        // For a leaf under key "a", then item 1, path_ holds "a" and 1, and the tuple is ("a", 1).
        PyRef path = PyRef::steal(PyTuple_New(static_cast<Py_ssize_t>(path_.size())));
        if (!path) return false;
        for (std::size_t i = 0; i < path_.size(); ++i) {
            // PyTuple_SET_ITEM steals a reference, so each step gets a new one, and every path
            // through it shares the same step object.
            PyTuple_SET_ITEM(path.get(), static_cast<Py_ssize_t>(i), Py_NewRef(path_[i].get()));
        }
        PyRef pair = PyRef::steal(PyTuple_Pack(2, path.get(), value.get()));
        return pair && PyList_Append(out_, pair.get()) == 0;
    }

    const NodeConversion& conversion_;
    PyObject* out_;
    std::vector<PyRef> path_;
};

}  // namespace

PyRef walk_leaves(const YamlNode& start, const NodeConversion& conversion) {
    PyRef out = PyRef::steal(PyList_New(0));
    if (!out) return out;
    if (!LeafWalker(conversion, out.get()).walk(start)) return PyRef();
    return out;
}

}  // namespace ostrel::ffi
