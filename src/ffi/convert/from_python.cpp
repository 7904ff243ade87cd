#include "ffi/convert/from_python.hpp"

#include <cstring>
#include <limits>
#include <string>

#include "common/utf8.hpp"
#include "encode/emit_error.hpp"
#include "encode/tag_text.hpp"
#include "ffi/convert/fallback_types.hpp"
#include "ffi/errors.hpp"
#include "ffi/messages.hpp"
#include "ffi/runtime/interpreter_stack.hpp"
#include "ffi/runtime/ordinary_failure.hpp"
#include "ffi/values/tag.hpp"

namespace ostrel::ffi {

namespace {

// The encoder fills values that start as Null: construct in place, without
// the general (tree-freeing) assignment.
template <ValueKind kind, class... Args>
void set_value(YamlValue& out, Args&&... args) {
    out.set<kind>(std::forward<Args>(args)...);
}

// One level of the walk through the recursion guard. The stack is checked
// at every eighth level: eight levels of frames are far below the guard's
// red zone, and the check is then off the path of most objects. The
// interpreter's reserve is kept for what a level may free: the result of a
// `default` or serializer callback, an entry a callback removed from its
// container meanwhile.
template <class Step>
bool guarded_step(const EncodeContext& context, Step&& step) {
    if (context.depth % 8 == 0) return with_interpreter_stack(std::forward<Step>(step));
    return step();
}

bool fail_encode(std::string_view message) {
    raise_encode_error(message);
    return false;
}

// Text lengths are 32-bit in the value tree; on the 32-bit target no Python
// object can be longer, elsewhere such a text cannot be represented.
bool fits_text(Py_ssize_t size) {
    if (static_cast<std::uint64_t>(size) <= std::numeric_limits<std::uint32_t>::max()) return true;
    PyErr_NoMemory();
    return false;
}

// A tag the writer may copy verbatim: one the scanner reads back unchanged.
bool check_tag_text(std::string_view tag) {
    auto valid = validate_tag_text(tag);
    if (!valid) return fail_encode(valid.error().message);
    return true;
}

// "type {} is not YAML serializable" for the object's type.
bool fail_unserializable(PyObject* object) {
    PyRef name = PyRef::steal(PyType_GetName(Py_TYPE(object)));
    if (!name) return false;
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(name.get(), &size);
    if (!text) return false;
    std::string message = "type ";
    message.append(text, static_cast<std::size_t>(size));
    message += " is not YAML serializable";
    raise_exception(unserializable_exception(message));
    return false;
}

}  // namespace

EncodeContext EncodeContext::from_options(OptionWord option, PyObject* default_, PyObject* serializers) noexcept {
    EncodeContext context;
    context.default_ = default_;
    context.serializers = serializers;
    context.serialize_numpy = (option & OPT_SERIALIZE_NUMPY) != 0;
    context.omit_microseconds = (option & OPT_OMIT_MICROSECONDS) != 0;
    context.naive_utc = (option & OPT_NAIVE_UTC) != 0;
    context.utc_z = (option & OPT_UTC_Z) != 0;
    context.passthrough_datetime = (option & OPT_PASSTHROUGH_DATETIME) != 0;
    context.passthrough_dataclass = (option & OPT_PASSTHROUGH_DATACLASS) != 0;
    return context;
}

int lookup_optional_attr(PyObject* object, PyObject* name, PyRef& out) {
    PyObject* result = nullptr;
#if PY_VERSION_HEX >= 0x030D0000
    int found = PyObject_GetOptionalAttr(object, name, &result);
#else
    int found = _PyObject_LookupAttr(object, name, &result);
#endif
    out = PyRef::steal(result);
    return found;
}

bool fail_too_deep() { return fail_encode(messages::kTooDeep); }

bool encodable_str_text(PyObject* str, std::string_view& out) {
    Py_ssize_t size = 0;
    const char* data = nullptr;
    if (PyUnicode_IS_COMPACT_ASCII(str)) {
        // Most text: the characters are the UTF-8 bytes, right after the header.
        data = reinterpret_cast<const char*>(reinterpret_cast<PyASCIIObject*>(str) + 1);
        size = PyUnicode_GET_LENGTH(str);
    } else {
        data = PyUnicode_AsUTF8AndSize(str, &size);
    }
    if (!data) {
        if (!clear_ordinary_failure()) return false;
        return fail_encode(messages::kSurrogates);
    }
    if (!fits_text(size)) return false;
    out = std::string_view(data, static_cast<std::size_t>(size));
    return true;
}

bool ValueEncoder::encode_str(PyObject* str, YamlValue& out) {
    std::string_view utf8;
    if (!encodable_str_text(str, utf8)) return false;
    set_value<ValueKind::String>(out, StringValue{Py_TYPE(str) == &PyUnicode_Type ? str_text(str, utf8) : text(utf8)});
    return true;
}

bool ValueEncoder::encode_int(PyObject* integer, YamlValue& out) {
    int overflow = 0;
    long long value = PyLong_AsLongLongAndOverflow(integer, &overflow);
    if (overflow == 0) {
        if (value == -1 && PyErr_Occurred()) return false;
        set_value<ValueKind::Int>(out, static_cast<std::int64_t>(value));
        return true;
    }
    // Beyond 64 bits: the decimal text of the plain int value (a subclass's
    // own __str__ or __repr__ must not decide the digits).
    PyRef plain = PyRef::steal(PyObject_CallOneArg(reinterpret_cast<PyObject*>(&PyLong_Type), integer));
    if (!plain) return false;
    PyRef decimal = PyRef::steal(PyObject_Str(plain.get()));
    if (!decimal) return false;
    Py_ssize_t size = 0;
    const char* digits = PyUnicode_AsUTF8AndSize(decimal.get(), &size);
    if (!digits) return false;
    set_value<ValueKind::BigInt>(out, BigIntValue{text(std::string_view(digits, static_cast<std::size_t>(size)))});
    return true;
}

std::optional<YamlValue> python_to_value(PyObject* object, const EncodeContext& context, Arena& arena,
                                         BorrowedTexts* borrowed) {
    ValueEncoder encoder(&arena, borrowed);
    encoder.reserve_held();
    YamlValue out;
    if (!encoder.encode(object, context, out)) return std::nullopt;
    return out;
}

void ValueEncoder::release_held(std::size_t base) noexcept {
    for (std::size_t i = held_.size(); i > base; --i) {
        Py_XDECREF(held_[i - 1].key);
        Py_XDECREF(held_[i - 1].value);
    }
    held_.resize(base);
}

bool ValueEncoder::encode(PyObject* object, const EncodeContext& context, YamlValue& out) {
    if (!check_encode_depth(context)) return false;
    PyTypeObject* type = Py_TYPE(object);
    // Exact built-in types, most common first.
    if (type == &PyUnicode_Type) return encode_str(object, out);
    if (type == &PyLong_Type) {
        auto* number = reinterpret_cast<PyLongObject*>(object);
        if (PyUnstable_Long_IsCompact(number)) {
            set_value<ValueKind::Int>(out, static_cast<std::int64_t>(PyUnstable_Long_CompactValue(number)));
            return true;
        }
        return encode_int(object, out);
    }
    if (type == &PyDict_Type) return guarded_step(context, [&] { return encode_dict(object, context, out); });
    if (type == &PyList_Type) return guarded_step(context, [&] { return encode_list(object, context, out); });
    if (type == &PyFloat_Type) {
        set_value<ValueKind::Float>(out, PyFloat_AS_DOUBLE(object));
        return true;
    }
    if (type == &PyBool_Type) {
        set_value<ValueKind::Bool>(out, object == Py_True);
        return true;
    }
    if (object == Py_None) {
        set_value<ValueKind::Null>(out);
        return true;
    }
    return guarded_step(context, [&] { return encode_other(object, context, out); });
}

bool ValueEncoder::encode_child(PyObject* object, const EncodeContext& context, YamlValue& out) {
    // The commonest entries of a container, without the full dispatch: `out`
    // is a fresh Null, so None needs nothing at all.
    if (context.depth <= kMaxEncodeDepth) {
        if (Py_TYPE(object) == &PyUnicode_Type) return encode_str(object, out);
        if (object == Py_None) return true;
    }
    return encode(object, context, out);
}

bool ValueEncoder::encode_other(PyObject* object, const EncodeContext& context, YamlValue& out) {
    // Subclasses of the built-in types (and tuples, bytes, sets), in this
    // order: an IntEnum member is an int, a str-based enum member a str.
    if (PyLong_Check(object)) return encode_int(object, out);
    if (PyFloat_Check(object)) {
        double value = PyFloat_AsDouble(object);
        if (value == -1.0 && PyErr_Occurred()) return false;
        set_value<ValueKind::Float>(out, value);
        return true;
    }
    if (PyUnicode_Check(object)) return encode_str(object, out);
    if (PyBytes_Check(object)) {
        std::string_view bytes(PyBytes_AS_STRING(object), static_cast<std::size_t>(PyBytes_GET_SIZE(object)));
        if (!utf8::is_valid(bytes)) return fail_encode(messages::kInvalidBytes);
        if (!fits_text(PyBytes_GET_SIZE(object))) return false;
        set_value<ValueKind::String>(out, StringValue{text(bytes)});
        return true;
    }
    if (PyList_Check(object)) return encode_iterable(object, PyList_GET_SIZE(object), context, out);
    if (PyTuple_Check(object)) {
        if (PyTuple_CheckExact(object)) return encode_tuple(object, context, out);
        return encode_iterable(object, PyTuple_GET_SIZE(object), context, out);
    }
    if (PyDict_Check(object)) return encode_dict(object, context, out);
    if (PyAnySet_Check(object)) return encode_iterable(object, PySet_GET_SIZE(object), context, out);
    if (is_tag(object)) return encode_tag(object, context, out);

    if (context.serializers) {
        PyObject* found = PyDict_GetItemWithError(context.serializers, reinterpret_cast<PyObject*>(Py_TYPE(object)));
        if (found) {
            PyRef serializer = PyRef::borrow(found);  // the call may remove it from the dict
            PyRef result = PyRef::steal(PyObject_CallOneArg(serializer.get(), object));
            if (!result) return false;
            return encode_serializer_result(result.get(), context, out);
        }
        if (PyErr_Occurred()) return false;
    }

    EncodeContext child = context.child();
    switch (encode_fallback(*this, object, child, out)) {
        case FallbackResult::Encoded: return true;
        case FallbackResult::Failed: return false;
        case FallbackResult::Unhandled: break;
    }

    if (context.default_) {
        PyRef result = PyRef::steal(PyObject_CallOneArg(context.default_, object));
        if (!result) return false;
        // `default` is applied once per object: what it returns must be
        // encodable by the rules alone.
        child.default_ = nullptr;
        return encode(result.get(), child, out);
    }
    return fail_unserializable(object);
}

[[gnu::always_inline]] inline bool ValueEncoder::encode_simple_inline(PyObject* object, YamlValue& out) {
    PyTypeObject* type = Py_TYPE(object);
    if (type == &PyUnicode_Type) {
        if (!PyUnicode_IS_COMPACT_ASCII(object)) return false;
        const Py_ssize_t size = PyUnicode_GET_LENGTH(object);
        if (static_cast<std::uint64_t>(size) > std::numeric_limits<std::uint32_t>::max()) return false;
        const char* data = reinterpret_cast<const char*>(reinterpret_cast<PyASCIIObject*>(object) + 1);
        set_value<ValueKind::String>(
            out, StringValue{str_text(object, std::string_view(data, static_cast<std::size_t>(size)))});
        return true;
    }
    if (object == Py_None) return true;
    if (type == &PyLong_Type) {
        auto* number = reinterpret_cast<PyLongObject*>(object);
        if (!PyUnstable_Long_IsCompact(number)) return false;
        set_value<ValueKind::Int>(out, static_cast<std::int64_t>(PyUnstable_Long_CompactValue(number)));
        return true;
    }
    if (type == &PyFloat_Type) {
        set_value<ValueKind::Float>(out, PyFloat_AS_DOUBLE(object));
        return true;
    }
    if (type == &PyBool_Type) {
        set_value<ValueKind::Bool>(out, object == Py_True);
        return true;
    }
    if (type == &PyDict_Type) {
        if (PyDict_GET_SIZE(object) != 0) return false;
        set_value<ValueKind::Mapping>(out, MappingValue{pair_list()});
        return true;
    }
    if (type == &PyList_Type) {
        if (PyList_GET_SIZE(object) != 0) return false;
        set_value<ValueKind::Sequence>(out, SequenceValue{item_list()});
        return true;
    }
    return false;
}

bool ValueEncoder::encode_simple(PyObject* object, YamlValue& out) { return encode_simple_inline(object, out); }

template <bool kInline>
inline int ValueEncoder::encode_in_place(PyObject* object, YamlValue& out) {
    if (kInline ? encode_simple_inline(object, out) : encode_simple(object, out)) return 1;
    if (Py_TYPE(object) != &PyUnicode_Type) return 0;
    return encode_str(object, out) ? 1 : -1;
}

// The entries a dict or list level pushed onto held_ from `base` on,
// released again on every exit, exceptions included.
class ValueEncoder::HeldEntries {
public:
    HeldEntries(ValueEncoder& encoder) : encoder_(encoder), base_(encoder.held_.size()) {}
    HeldEntries(const HeldEntries&) = delete;
    HeldEntries& operator=(const HeldEntries&) = delete;
    ~HeldEntries() { encoder_.release_held(base_); }

    std::size_t base() const noexcept { return base_; }
    // Takes a new reference to `key` and `value` (either may be null).
    void hold(PyObject* key, PyObject* value, std::size_t slot) {
        encoder_.held_.push_back({key, value, slot});
        Py_XINCREF(key);
        Py_XINCREF(value);
    }

private:
    ValueEncoder& encoder_;
    std::size_t base_;
};

// A dict is read in one pass with no Python code running: entries that need
// none are encoded on the spot, the others are held and encoded after, into
// their own slots. Until the first held entry, entries that run no code but
// may fail (text that is not ASCII) are encoded on the spot too: an entry's
// failure then comes where it would in order. After it, only entries that
// cannot fail are, so no failure or callback comes out of order.
bool ValueEncoder::encode_dict(PyObject* dict, const EncodeContext& context, YamlValue& out) {
    const Py_ssize_t size = PyDict_GET_SIZE(dict);
    PairList pairs = pair_list();
    if (size == 0) {
        set_value<ValueKind::Mapping>(out, MappingValue{std::move(pairs)});
        return true;
    }
    const EncodeContext child = context.child();
    // Past the depth limit every entry fails: all go the full way.
    const bool in_place = child.depth <= kMaxEncodeDepth;
    HeldEntries held(*this);
    pairs.reserve(static_cast<std::size_t>(size));
    bool in_order = true;
    Py_ssize_t position = 0;
    PyObject* next_key = nullptr;
    PyObject* next_value = nullptr;
    // One entry ahead: the next entry is fetched (its key read) and its value
    // asked for before this one is encoded, so that their loads from memory
    // overlap with the work on this one.
    bool more = PyDict_Next(dict, &position, &next_key, &next_value);
    while (more) {
        PyObject* const key = next_key;
        PyObject* const value = next_value;
        more = PyDict_Next(dict, &position, &next_key, &next_value);
        if (more) __builtin_prefetch(next_value);
        const std::size_t slot = pairs.size();
        MappingPair& pair = pairs.emplace_back();
        if (in_place) {
            if (in_order) {
                int done = encode_in_place<false>(key, pair.key);
                if (done > 0) {
                    done = encode_in_place<false>(value, pair.value);
                    if (done > 0) continue;
                    if (done < 0) return false;
                    held.hold(nullptr, value, slot);
                    in_order = false;
                    continue;
                }
                if (done < 0) return false;
            } else if (encode_simple(key, pair.key)) {
                if (encode_simple(value, pair.value)) continue;
                held.hold(nullptr, value, slot);
                continue;
            }
            in_order = false;
            if (encode_simple(value, pair.value)) {
                held.hold(key, nullptr, slot);
                continue;
            }
        }
        held.hold(key, value, slot);
    }
    // By index: the nested levels push onto (and may reallocate) held_.
    for (std::size_t i = held.base(), end = held_.size(); i < end; ++i) {
        const HeldEntry entry = held_[i];
        MappingPair& pair = pairs[entry.slot];
        if (entry.key && !encode_child(entry.key, child, pair.key)) return false;
        if (entry.value && !encode_child(entry.value, child, pair.value)) return false;
    }
    set_value<ValueKind::Mapping>(out, MappingValue{std::move(pairs)});
    return true;
}

// An exact list, read as a dict is (see encode_dict).
bool ValueEncoder::encode_list(PyObject* list, const EncodeContext& context, YamlValue& out) {
    const Py_ssize_t size = PyList_GET_SIZE(list);
    ItemList items = item_list();
    if (size == 0) {
        set_value<ValueKind::Sequence>(out, SequenceValue{std::move(items)});
        return true;
    }
    const EncodeContext child = context.child();
    const bool in_place = child.depth <= kMaxEncodeDepth;
    HeldEntries held(*this);
    items.reserve(static_cast<std::size_t>(size));
    PyObject** storage = reinterpret_cast<PyListObject*>(list)->ob_item;
    std::size_t i = 0;
    if (in_place) {
        // In order until the first entry that is held.
        for (; i < static_cast<std::size_t>(size); ++i) {
            const int done = encode_in_place<true>(storage[i], items.emplace_back());
            if (done < 0) return false;
            if (done == 0) {
                held.hold(nullptr, storage[i], i);
                ++i;
                break;
            }
        }
        for (; i < static_cast<std::size_t>(size); ++i) {
            if (!encode_simple_inline(storage[i], items.emplace_back())) held.hold(nullptr, storage[i], i);
        }
    } else {
        for (; i < static_cast<std::size_t>(size); ++i) {
            items.emplace_back();
            held.hold(nullptr, storage[i], i);
        }
    }
    for (std::size_t k = held.base(), end = held_.size(); k < end; ++k) {
        const HeldEntry entry = held_[k];
        if (!encode_child(entry.value, child, items[entry.slot])) return false;
    }
    set_value<ValueKind::Sequence>(out, SequenceValue{std::move(items)});
    return true;
}

// An exact tuple cannot change while it is walked, and iterating it yields
// exactly its items: no copy, no iterator.
bool ValueEncoder::encode_tuple(PyObject* tuple, const EncodeContext& context, YamlValue& out) {
    const Py_ssize_t size = PyTuple_GET_SIZE(tuple);
    ItemList items = item_list();
    items.reserve(static_cast<std::size_t>(size));
    const EncodeContext child = context.child();
    for (Py_ssize_t i = 0; i < size; ++i) {
        if (!encode_child(PyTuple_GET_ITEM(tuple, i), child, items.emplace_back())) return false;
    }
    set_value<ValueKind::Sequence>(out, SequenceValue{std::move(items)});
    return true;
}

bool ValueEncoder::encode_iterable(PyObject* iterable, Py_ssize_t size_hint, const EncodeContext& context,
                                   YamlValue& out) {
    PyRef iterator = PyRef::steal(PyObject_GetIter(iterable));
    if (!iterator) return false;
    ItemList items = item_list();
    if (size_hint > 0) items.reserve(static_cast<std::size_t>(size_hint));
    const EncodeContext child = context.child();
    while (PyRef item = PyRef::steal(PyIter_Next(iterator.get()))) {
        if (!encode(item.get(), child, items.emplace_back())) return false;
    }
    if (PyErr_Occurred()) return false;
    set_value<ValueKind::Sequence>(out, SequenceValue{std::move(items)});
    return true;
}

bool ValueEncoder::encode_tag(PyObject* tag, const EncodeContext& context, YamlValue& out) {
    // Copy the text and hold the value before any Python code runs.
    std::string_view text = tag_text(tag);
    PyRef value = PyRef::borrow(tag_value(tag));
    return encode_tagged(text, value.get(), context, out);
}

bool ValueEncoder::encode_serializer_result(PyObject* result, const EncodeContext& context, YamlValue& out) {
    if (is_tag(result)) return encode_tag(result, context, out);
    if (PyTuple_Check(result) && PyTuple_GET_SIZE(result) == 2) {
        PyObject* tag = PyTuple_GET_ITEM(result, 0);
        if (!PyUnicode_Check(tag)) {
            PyErr_Format(PyExc_TypeError, messages::kTagTupleTagType, Py_TYPE(tag)->tp_name);
            return false;
        }
        Py_ssize_t size = 0;
        const char* text = PyUnicode_AsUTF8AndSize(tag, &size);
        if (!text) return false;
        // The tuple (held by the caller) keeps both items alive.
        return encode_tagged(std::string_view(text, static_cast<std::size_t>(size)), PyTuple_GET_ITEM(result, 1),
                             context, out);
    }
    return fail_encode(messages::kSerializerResult);
}

bool ValueEncoder::encode_tagged(std::string_view tag, PyObject* inner, const EncodeContext& context, YamlValue& out) {
    // Copied before any Python code runs: `tag` may point into a str that
    // the encoding of the value drops.
    Text tag_text = text(tag);
    if (!check_tag_text(tag_text.view())) return false;
    YamlValue value;
    if (!encode(inner, context.child(), value)) return false;
    // One tag per node: the outer tag would be lost when the text is read.
    if (value.is(ValueKind::Tagged)) return fail_encode(kTagWrapsTagMessage);
    out = tagged(std::move(tag_text), std::move(value));
    return true;
}

}  // namespace ostrel::ffi
