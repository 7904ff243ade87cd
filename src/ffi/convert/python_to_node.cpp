#include "ffi/convert/python_to_node.hpp"

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "common/fill_message.hpp"
#include "common/limits.hpp"
#include "ffi/messages.hpp"
#include "ffi/runtime/interpreter_stack.hpp"
#include "ffi/runtime/ordinary_failure.hpp"
#include "roundtrip/scalar_style.hpp"
#include "value/scalar_text.hpp"

namespace ostrel::ffi {

namespace {

YamlNode scalar_node(std::string_view text, ScalarStyle style) {
    return YamlNode(NodeKind(std::in_place_type<ScalarContent>, ScalarContent{Text::own(text), style}));
}

YamlNode plain(std::string_view text) { return scalar_node(text, ScalarStyle::Plain); }

// numpy's bool scalar type ("numpy.bool_", "numpy.bool" from numpy 2), which
// is no subclass of bool.
bool is_numpy_bool(PyObject* value) {
    const std::string_view name = Py_TYPE(value)->tp_name;
    return name == "numpy.bool_" || name == "numpy.bool";
}

// The UTF-8 text of a str object; none with the error set.
std::optional<std::string_view> str_text(PyObject* str) {
    Py_ssize_t size = 0;
    const char* utf8 = PyUnicode_AsUTF8AndSize(str, &size);
    if (!utf8) return std::nullopt;
    return std::string_view(utf8, static_cast<std::size_t>(size));
}

class NodeBuilder {
public:
    explicit NodeBuilder(const NodeStyleSettings& settings) : settings_(settings) {}

    std::optional<YamlNode> value(PyObject* object, std::uint32_t depth, bool as_key) {
        return with_interpreter_stack([&]() -> std::optional<YamlNode> {
            if (depth > kMaxEncodeDepth) {
                PyErr_SetString(PyExc_ValueError, messages::kTooDeepToAssign);
                return std::nullopt;
            }
            if (object == Py_None) {
                if (as_key) return plain("null");
                YamlNode null;
                null.synthetic = true;
                return null;
            }
            if (PyBool_Check(object) || is_numpy_bool(object)) {
                const int truth = PyObject_IsTrue(object);
                if (truth < 0) return std::nullopt;
                return plain(truth ? "true" : "false");
            }
            if (auto node = integer(object)) return node;
            if (PyErr_Occurred()) return std::nullopt;
            if (auto node = floating(object)) return node;
            if (PyErr_Occurred()) return std::nullopt;
            if (PyUnicode_Check(object)) {
                auto text = str_text(object);
                if (!text) return std::nullopt;
                return scalar_node(*text, choose_scalar_style(*text, settings_.prefer_double_quotes, settings_.mode,
                                                              settings_.timestamps));
            }
            if (PyList_Check(object)) return list(object, depth);
            if (PyDict_Check(object)) return dict(object, depth);
            return refuse(object);
        });
    }

private:
    // An integer, or an object with __index__: its decimal digits. None
    // without an error when the object is no integer (its conversion failed
    // ordinarily), with the error when it is to pass on.
    std::optional<YamlNode> integer(PyObject* object) {
        const long long v = PyLong_AsLongLong(object);
        if (!(v == -1 && PyErr_Occurred())) {
            char digits[24];
            const auto written = std::to_chars(digits, digits + sizeof digits, v);
            return plain(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
        }
        if (!PyErr_ExceptionMatches(PyExc_OverflowError)) {
            clear_ordinary_failure();  // no integer: the next rule
            return std::nullopt;
        }
        // Beyond 64 bits: the exact digits of the integer it stands for (a
        // numpy uint64 too), never a float's.
        PyErr_Clear();
        PyRef index = PyRef::steal(PyNumber_Index(object));
        PyRef text = index ? PyRef::steal(PyObject_Str(index.get())) : PyRef();
        if (!text) {
            if (!PyLong_Check(object)) clear_ordinary_failure();
            return std::nullopt;
        }
        auto utf8 = str_text(text.get());
        if (!utf8) return std::nullopt;
        return plain(*utf8);
    }

    // A float, or an object with __float__. None without an error when the
    // object has no float value, with the error when it is to pass on.
    std::optional<YamlNode> floating(PyObject* object) {
        const double v = PyFloat_AsDouble(object);
        if (v == -1.0 && PyErr_Occurred()) {
            clear_ordinary_failure();
            return std::nullopt;
        }
        return plain(format_float(v));
    }

    std::optional<YamlNode> list(PyObject* object, std::uint32_t depth) {
        SequenceContent content;
        // Python code run by an item's conversion may resize the list: read
        // it by index, checking the size at every step.
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(object); ++i) {
            PyRef item = PyRef::borrow(PyList_GET_ITEM(object, i));
            auto node = value(item.get(), depth + 1, false);
            if (!node) return std::nullopt;
            content.items.push_back(std::move(*node));
        }
        return YamlNode(NodeKind(std::move(content)));
    }

    std::optional<YamlNode> dict(PyObject* object, std::uint32_t depth) {
        // A copy of the pairs: conversions may change the dict.
        PyRef items = PyRef::steal(PyDict_Items(object));
        if (!items) return std::nullopt;
        MappingContent content;
        content.pairs.reserve(static_cast<std::size_t>(PyList_GET_SIZE(items.get())));
        for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.get()); ++i) {
            PyObject* pair = PyList_GET_ITEM(items.get(), i);
            auto key = value(PyTuple_GET_ITEM(pair, 0), depth + 1, true);
            if (!key) return std::nullopt;
            auto node = value(PyTuple_GET_ITEM(pair, 1), depth + 1, false);
            if (!node) return std::nullopt;
            content.pairs.push_back(NodePair{std::move(*key), std::move(*node)});
        }
        return YamlNode(NodeKind(std::move(content)));
    }

    std::optional<YamlNode> refuse(PyObject* object) const {
        PyRef repr = settings_.edited ? settings_.edited->repr_of(object) : PyRef();
        if (!repr && !PyErr_Occurred()) {
            // A tuple or a set formats the reprs of its items, which may be
            // handles on the edited document.
            repr = settings_.edited ? settings_.edited->repr_with_handles(object)
                                    : PyRef::steal(PyObject_Repr(object));
        }
        if (!repr) return std::nullopt;
        auto text = str_text(repr.get());
        if (!text) return std::nullopt;
        const std::string message = fill_message(messages::kCannotConvertToNode, {*text});
        PyErr_SetString(PyExc_TypeError, message.c_str());
        return std::nullopt;
    }

    const NodeStyleSettings& settings_;
};

}  // namespace

std::optional<YamlNode> python_to_node(PyObject* value, const NodeStyleSettings& settings, std::uint32_t depth) {
    return NodeBuilder(settings).value(value, depth, false);
}

std::optional<YamlNode> python_key_to_node(PyObject* key, const NodeStyleSettings& settings, std::uint32_t depth) {
    return NodeBuilder(settings).value(key, depth, true);
}

}  // namespace ostrel::ffi
