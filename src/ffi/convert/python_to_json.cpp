/*
 * Writes Python objects as JSON text by a recursive walk. `write` dispatches on the exact type:
 * str, compact int, float, bool and None are written inline, dict, list and tuple recurse, and
 * everything else goes through `write_encoded` to the value encoder and JSON writer. Each dict or
 * list level pushes its entries onto the shared `held_` vector, makes them strong through `Held`,
 * and pops them on exit, so nested levels stack on one vector. A JSON writer failure is stored
 * rather than raised; `write_python_json` raises it only after the whole walk succeeds.
 */
#include "ffi/convert/python_to_json.hpp"

#include <optional>
#include <string>
#include <vector>

#include "common/arena.hpp"
#include "common/stack_guard.hpp"
#include "encode/scalar_text.hpp"
#include "ffi/errors.hpp"

namespace ostrel::ffi {

namespace {

class PythonJsonWriter {
public:
    PythonJsonWriter(ByteBuffer& out, const JsonOptions& options) : out_(out), options_(options) {}

    // `json_depth` is the nesting in the text (indentation); `context.depth`
    // the encoder's object depth, which also counts tags and `default`.
    bool write(PyObject* object, const EncodeContext& context, std::uint32_t json_depth) {
        // Checked before any dispatch, so every value, scalar or not, counts against the encoder's
        // depth limit.
        if (!check_encode_depth(context)) return false;
        PyTypeObject* type = Py_TYPE(object);
        if (type == &PyUnicode_Type) return write_str(object);
        if (type == &PyLong_Type) {
            auto* number = reinterpret_cast<PyLongObject*>(object);
            // A non-compact int takes the tree road, which handles big ints; a compact one is
            // written directly through a cast to int64.
            if (!PyUnstable_Long_IsCompact(number)) return write_encoded(object, context, json_depth);
            append_integer(out_, static_cast<std::int64_t>(PyUnstable_Long_CompactValue(number)));
            return true;
        }
        if (type == &PyDict_Type) return guarded(context, [&] { return write_dict(object, context, json_depth); });
        if (type == &PyList_Type) return guarded(context, [&] { return write_list(object, context, json_depth); });
        if (type == &PyFloat_Type) {
            write_json_float(out_, PyFloat_AS_DOUBLE(object));
            return true;
        }
        if (type == &PyBool_Type) {
            out_.append(object == Py_True ? std::string_view("true") : std::string_view("false"));
            return true;
        }
        // None is matched by identity, after the exact-type tests for the other built-ins.
        if (object == Py_None) {
            out_.append("null");
            return true;
        }
        if (type == &PyTuple_Type) return guarded(context, [&] { return write_tuple(object, context, json_depth); });
        // Type checks compare exact type pointers, so subclasses of dict, list, str and the rest
        // land here too.
        return write_encoded(object, context, json_depth);
    }

    // The JSON writer's failure, when the walk itself succeeded.
    const std::optional<std::string>& writer_error() const noexcept { return writer_error_; }

private:
    template <class Step>
    static bool guarded(const EncodeContext& context, Step&& step) {
        // The guard is entered only when the encoder depth is a multiple of 8 (depths 0, 8, 16,
        // …); the levels in between call the step directly.
        if (context.depth % 8 == 0) return with_stack_guard(std::forward<Step>(step));
        return step();
    }

    bool write_str(PyObject* str) {
        std::string_view text;
        // A failure here ends the walk with false; nothing more is appended for this string.
        if (!encodable_str_text(str, text)) return false;
        write_json_string(out_, text);
        return true;
    }

    // Through the value encoder and the JSON writer, as the tree road does.
    bool write_encoded(PyObject* object, const EncodeContext& context, std::uint32_t json_depth) {
        // Each call makes a fresh encoder, but all of them allocate from the writer's single
        // `arena_`.
        ValueEncoder encoder(&arena_);
        YamlValue value;
        if (!encoder.encode(object, context, value)) return false;
        auto written = write_json_value(out_, value, options_, json_depth);
        // Only the first writer failure is kept, and true is still returned, so the walk goes on
        // and a later encoding failure wins over it.
        if (!written && !writer_error_) writer_error_ = std::move(written.error().message);
        return true;
    }

    void line_break(std::uint32_t level) {
        out_.push_back('\n');
        out_.append(static_cast<std::size_t>(options_.indent) * level, ' ');
    }

    // Strong references to the entries pushed onto held_ from `base`,
    // released (and popped) on every exit.
    class Held {
    public:
        Held(std::vector<PyObject*>& held, std::size_t base) : held_(held), base_(base) {
            // The pointers pushed since `base` are borrowed until here; the increments make them
            // strong before any entry is written.
            for (std::size_t i = base_; i < held_.size(); ++i) Py_INCREF(held_[i]);
        }
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held() {
            // Released in reverse and truncated back to `base`, so the enclosing level finds
            // `held_` as it left it.
            for (std::size_t i = held_.size(); i > base_; --i) Py_DECREF(held_[i - 1]);
            held_.resize(base_);
        }

    private:
        std::vector<PyObject*>& held_;
        std::size_t base_;
    };

    bool write_dict(PyObject* dict, const EncodeContext& context, std::uint32_t json_depth) {
        const std::size_t base = held_.size();
        Py_ssize_t position = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        bool str_keys = true;
        // Two slots per entry, one for the key and one for the value.
        held_.reserve(base + 2 * static_cast<std::size_t>(PyDict_GET_SIZE(dict)));
        // All pairs are copied out before anything is written, because a callback during writing
        // may change the dict.
        while (PyDict_Next(dict, &position, &key, &value)) {
            str_keys &= Py_TYPE(key) == &PyUnicode_Type;
            held_.push_back(key);
            held_.push_back(value);
        }
        if (!str_keys) {
            // Keys that are not plain strings take the tree road with their
            // mapping, whose writer checks them all before the "{".
            held_.resize(base);
            // These pointers were never increfed, so truncating is enough; the whole dict is then
            // re-encoded on the tree road.
            return write_encoded(dict, context, json_depth);
        }
        // No Python code runs between the copying loop and these increments.
        Held entries(held_, base);
        const std::size_t count = (held_.size() - base) / 2;
        if (count == 0) {
            out_.append("{}");
            return true;
        }
        const EncodeContext child = context.child();
        out_.push_back('{');
        for (std::size_t i = 0; i < count; ++i) {
            if (i) out_.push_back(',');
            if (options_.indent) line_break(json_depth + 1);
            // By index: nested levels push onto (and may reallocate) held_.
            if (!check_encode_depth(child) || !write_str(held_[base + 2 * i])) return false;
            out_.push_back(':');
            if (options_.indent) out_.push_back(' ');
            if (!write(held_[base + 2 * i + 1], child, json_depth + 1)) return false;
        }
        if (options_.indent) line_break(json_depth);
        out_.push_back('}');
        return true;
    }

    bool write_items(PyObject* const* items, std::size_t count, const EncodeContext& context,
                     std::uint32_t json_depth, std::size_t held_base) {
        if (count == 0) {
            out_.append("[]");
            return true;
        }
        const EncodeContext child = context.child();
        out_.push_back('[');
        for (std::size_t i = 0; i < count; ++i) {
            if (i) out_.push_back(',');
            if (options_.indent) line_break(json_depth + 1);
            // A null `items` means a list, whose entries are read from `held_` by index because
            // nested levels may reallocate it. Tuples pass their own storage.
            PyObject* item = items ? items[i] : held_[held_base + i];
            if (!write(item, child, json_depth + 1)) return false;
        }
        if (options_.indent) line_break(json_depth);
        out_.push_back(']');
        return true;
    }

    bool write_list(PyObject* list, const EncodeContext& context, std::uint32_t json_depth) {
        const std::size_t base = held_.size();
        const auto size = static_cast<std::size_t>(PyList_GET_SIZE(list));
        PyObject** storage = reinterpret_cast<PyListObject*>(list)->ob_item;
        // The list's storage is copied into `held_` before `Held` takes references, so a callback
        // that resizes the list cannot affect the walk.
        held_.insert(held_.end(), storage, storage + size);
        Held entries(held_, base);
        return write_items(nullptr, size, context, json_depth, base);
    }

    // An exact tuple cannot change while it is walked: no copy.
    bool write_tuple(PyObject* tuple, const EncodeContext& context, std::uint32_t json_depth) {
        const auto size = static_cast<std::size_t>(PyTuple_GET_SIZE(tuple));
        // `held_base` is 0 and unused here, since `items` is non-null.
        return write_items(reinterpret_cast<PyTupleObject*>(tuple)->ob_item, size, context, json_depth, 0);
    }

    ByteBuffer& out_;
    const JsonOptions& options_;
    std::vector<PyObject*> held_;
    Arena arena_;  // the trees of the objects that take the tree road
    std::optional<std::string> writer_error_;
};

}  // namespace

bool write_python_json(PyObject* object, const EncodeContext& context, const JsonOptions& options,
                       ByteBuffer& out) {
    PythonJsonWriter writer(out, options);
    // The top level always enters the stack guard, whatever the depth in `context`.
    bool ok = with_stack_guard([&] { return writer.write(object, context, 0); });
    if (!ok) return false;
    if (writer.writer_error()) {
        // A writer error is raised only here, once the walk has returned true.
        raise_encode_error(*writer.writer_error());
        return false;
    }
    return true;
}

}  // namespace ostrel::ffi
