#include "ffi/convert/to_python.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include <datetime.h>

#include "decode/merge_keys.hpp"
#include "ffi/convert/node_to_python.hpp"
#include "ffi/errors.hpp"
#include "ffi/messages.hpp"
#include "ffi/runtime/entry.hpp"
#include "ffi/runtime/interpreter_stack.hpp"
#include "ffi/runtime/lazy_cell.hpp"
#include "ffi/runtime/ordinary_failure.hpp"
#include "ffi/values/tag.hpp"
#include "value/key_identity.hpp"
#include "value/tag_conversions.hpp"

namespace ostrel::ffi {

namespace {

// Recursion checks the stack every eighth level; deeper levels in between
// recurse directly.
constexpr std::uint32_t kGuardEvery = 8;

constinit InternedName kTimezoneName{"timezone"};

// Scalars are small objects that fail to be made only when memory runs out;
// that ends the call as an internal failure (PanicException).
PyRef scalar(PyObject* object) {
    if (!object) panic("could not create a Python object for a scalar");
    return PyRef::steal(object);
}

PyRef scalar_str(std::string_view text) {
    PyRef str = utf8_to_str(text);
    if (!str) panic("could not create a Python str for a scalar");
    return str;
}

PyDateTime_CAPI* datetime_api() {
    if (!PyDateTimeAPI) PyDateTimeAPI = static_cast<PyDateTime_CAPI*>(PyCapsule_Import(PyDateTime_CAPSULE_NAME, 0));
    return PyDateTimeAPI;
}

// Adds a loaded pair to its dict. Only a key whose hash fails with a
// TypeError is "not hashable"; anything else (an interrupt, memory
// exhaustion, a failure in the key's own __eq__) passes on unchanged.
bool insert_pair(PyObject* dict, PyObject* key, PyObject* value, std::uint32_t nesting) {
    if (with_key_stack(nesting, [&] { return PyDict_SetItem(dict, key, value); }) == 0) return true;
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return false;
    // The insertion hashes the key, then compares it with any key of the
    // same hash: hashing once more tells which of the two failed.
    PyObject* raised = PyErr_GetRaisedException();
    if (with_key_stack(nesting, [&] { return PyObject_Hash(key); }) != -1) {
        PyErr_SetRaisedException(raised);
        return false;
    }
    Py_DECREF(raised);
    if (!PyErr_ExceptionMatches(PyExc_TypeError)) return false;
    PyErr_Clear();
    raise_decode_error(messages::kUnhashableKey);
    return false;
}

// The items one level pushed onto a shared stack of strong references,
// released on every exit unless they moved into a container.
class Pending {
public:
    explicit Pending(std::vector<PyObject*>& stack) noexcept : stack_(stack), base_(stack.size()) {}
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    ~Pending() {
        for (std::size_t i = stack_.size(); i > base_; --i) Py_DECREF(stack_[i - 1]);
        stack_.resize(base_);
    }

    void push(PyRef item) {
        stack_.push_back(item.get());
        static_cast<void>(item.release());
    }

    PyRef into_list() {
        PyRef list = PyRef::steal(PyList_New(size()));
        if (!list) return list;
        for (Py_ssize_t i = 0; i < size(); ++i) PyList_SET_ITEM(list.get(), i, stack_[base_ + i]);
        stack_.resize(base_);
        return list;
    }

    PyRef into_tuple() {
        PyRef tuple = PyRef::steal(PyTuple_New(size()));
        if (!tuple) return tuple;
        for (Py_ssize_t i = 0; i < size(); ++i) PyTuple_SET_ITEM(tuple.get(), i, stack_[base_ + i]);
        stack_.resize(base_);
        return tuple;
    }

private:
    Py_ssize_t size() const noexcept { return static_cast<Py_ssize_t>(stack_.size() - base_); }

    std::vector<PyObject*>& stack_;
    std::size_t base_;
};

// The converter of one document (or, for loads_all, of all of them).
//
// Lists and tuples are made only once their items are ready: the items of
// a level wait on one stack (`pending_`), shared by every level, and move
// into the new container without anything running in between. A callback
// that reaches every object the collector knows (gc.get_objects()) must
// never find a container with empty slots.
class Converter {
public:
    Converter(const ConversionOptions& options, KeyCache& cache) noexcept : options_(options), cache_(cache) {}

    PyRef convert(const YamlValue& value, std::uint32_t depth) {
        switch (value.kind()) {
            case ValueKind::Null: return none();
            case ValueKind::Bool: return PyRef::borrow(value.as_bool() ? Py_True : Py_False);
            case ValueKind::Int: return scalar(PyLong_FromLongLong(value.as_int()));
            case ValueKind::BigInt: return bigint_to_python(value.as_big_int().view());
            case ValueKind::Float:
                if (std::isnan(value.as_float())) return nan(value.as_float());
                return scalar(PyFloat_FromDouble(value.as_float()));
            case ValueKind::String: return scalar_str(value.as_string().view());
            case ValueKind::Timestamp: return timestamp_to_python(value.as_timestamp());
            case ValueKind::Sequence: return convert_sequence(value, depth);
            case ValueKind::Mapping: return convert_mapping(value, depth);
            case ValueKind::Tagged: {
                const TaggedValue& tagged = value.tagged();
                PyRef inner = child(*tagged.value, depth + 1);
                if (!inner) return inner;
                return apply_custom_tag(tagged.tag.view(), std::move(inner), options_);
            }
        }
        panic("unknown value kind");
    }

    // A collection used as a key: nested tuples. `nesting` receives the
    // depth of tuples inside the result (0 for a scalar).
    PyRef convert_key_tuple(const YamlValue& value, std::uint32_t depth, std::uint32_t& nesting) {
        nesting = 0;
        if (value.is(ValueKind::Sequence)) {
            Pending items(pending_);
            for (const YamlValue& item_value : value.items()) {
                std::uint32_t inner = 0;
                PyRef item = key_tuple_child(item_value, depth + 1, inner);
                if (!item) return item;
                if (inner > nesting) nesting = inner;
                items.push(std::move(item));
            }
            ++nesting;
            return items.into_tuple();
        }
        if (value.is(ValueKind::Mapping)) {
            Pending pairs(pending_);
            for (const MappingPair& mapping_pair : value.pairs()) {
                std::uint32_t key_nesting = 0, value_nesting = 0;
                PyRef key = key_tuple_child(mapping_pair.key, depth + 1, key_nesting);
                if (!key) return key;
                PyRef item = key_tuple_child(mapping_pair.value, depth + 1, value_nesting);
                if (!item) return item;
                PyRef pair = PyRef::steal(PyTuple_Pack(2, key.get(), item.get()));
                if (!pair) return pair;
                pairs.push(std::move(pair));
                nesting = std::max({nesting, key_nesting + 1, value_nesting + 1});
            }
            ++nesting;
            return pairs.into_tuple();
        }
        if (value.is(ValueKind::Tagged)) {
            // A tagged value inside a key is converted on its own, with a
            // cache of its own; its callback may well return a list or a
            // dict, which the insertion then refuses as unhashable.
            KeyCache own_cache;
            Converter own(options_, own_cache);
            return own.convert(value, depth);
        }
        return convert(value, depth);
    }

private:
    PyRef child(const YamlValue& value, std::uint32_t depth) {
        if (depth % kGuardEvery == 0) return with_interpreter_stack([&] { return convert(value, depth); });
        return convert(value, depth);
    }

    PyRef key_tuple_child(const YamlValue& value, std::uint32_t depth, std::uint32_t& nesting) {
        if (depth % kGuardEvery == 0)
            return with_interpreter_stack([&] { return convert_key_tuple(value, depth, nesting); });
        return convert_key_tuple(value, depth, nesting);
    }

    PyRef convert_sequence(const YamlValue& value, std::uint32_t depth) {
        Pending items(pending_);
        for (const YamlValue& item_value : value.items()) {
            PyRef item = child(item_value, depth + 1);
            if (!item) return item;
            items.push(std::move(item));
        }
        return items.into_list();
    }

    PyRef convert_mapping(const YamlValue& value, std::uint32_t depth) {
        PyRef dict = PyRef::steal(PyDict_New());
        if (!dict) return dict;
        bool preserved = false;  // a "<<" pair holds what merge keys could not merge
        for (const MappingPair& pair : value.pairs()) {
            std::uint32_t key_nesting = 0;
            PyRef key;
            switch (pair.key.kind()) {
                case ValueKind::String:
                    key = cache_.get(pair.key.as_string().view());
                    if (!key) panic("could not create a Python str for a mapping key");
                    // An ordinary "<<" key ends the collecting of merge
                    // leftovers under that key.
                    if (preserved && pair.key.as_string().view() == "<<") preserved = false;
                    break;
                case ValueKind::Sequence:
                case ValueKind::Mapping: key = key_tuple_child(pair.key, depth + 1, key_nesting); break;
                case ValueKind::Tagged:
                    if (is_merge_key(pair.key)) {
                        if (!merge_pair(dict.get(), pair.value, depth, preserved)) return PyRef();
                        continue;
                    }
                    key = child(pair.key, depth + 1);
                    break;
                default: key = child(pair.key, depth + 1); break;
            }
            if (!key) return key;
            PyRef item = child(pair.value, depth + 1);
            if (!item) return item;
            if (!insert_pair(dict.get(), key.get(), item.get(), key_nesting)) return PyRef();
        }
        return dict;
    }

    // A "<<" whose merge waited for the callbacks: its value, converted,
    // merges into `dict` where no equal key stands yet; what cannot merge
    // stays under "<<".
    bool merge_pair(PyObject* dict, const YamlValue& source, std::uint32_t depth, bool& preserved) {
        PyRef object = child(source, depth + 1);
        if (!object) return false;
        PyRef leftover;
        if (!merge_dict_into(dict, object.get(), leftover, merged_entries_, options_.merge_span)) return false;
        if (!leftover) return true;
        PyRef key = cache_.get("<<");
        if (!key) panic("could not create a Python str for a mapping key");
        return apply_merge_key(dict, key.get(), std::move(leftover), preserved, 0);
    }

    // One float object for the NaNs of one node of the text.
    PyRef nan(double value) {
        const std::uint64_t number = nan_number(value);
        if (number != 0) {
            if (auto made = nans_.find(number); made != nans_.end()) return made->second;
        }
        PyRef object = scalar(PyFloat_FromDouble(std::copysign(std::numeric_limits<double>::quiet_NaN(), value)));
        if (number != 0) nans_.emplace(number, object);
        return object;
    }

    const ConversionOptions& options_;
    KeyCache& cache_;
    std::vector<PyObject*> pending_;  // strong references
    std::unordered_map<std::uint64_t, PyRef> nans_;  // NaN number -> its object
    std::uint64_t merged_entries_ = 0;               // entries the merges here copied, for the budget
};

}  // namespace

PyRef value_to_python_inner(const YamlValue& value, const ConversionOptions& options, KeyCache& cache,
                            std::uint32_t depth) {
    Converter converter(options, cache);
    return converter.convert(value, depth);
}

PyRef value_to_python(const YamlValue& value, const ConversionOptions& options) {
    KeyCache cache;
    return with_interpreter_stack([&] { return value_to_python_inner(value, options, cache, 0); });
}

PyRef bigint_to_python(std::string_view text) {
    std::string digits;
    if (text.find('_') != std::string_view::npos) {
        digits.reserve(text.size());
        for (char c : text)
            if (c != '_') digits.push_back(c);
    } else {
        digits.assign(text);  // PyLong_FromString needs a terminated copy anyway
    }
    if (digits.find('\0') != std::string::npos) return scalar_str(digits);
    PyObject* number = PyLong_FromString(digits.c_str(), nullptr, 10);
    if (number) return PyRef::steal(number);
    // Refused (beyond the interpreter's digit limit, or not a number after
    // all): the text stands for itself.
    if (!clear_ordinary_failure()) return PyRef();
    return scalar_str(digits);
}

PyRef timestamp_to_python(const YamlTimestamp& timestamp) {
    PyDateTime_CAPI* api = datetime_api();
    if (!api) return PyRef();
    if (const auto* date = std::get_if<YamlDate>(&timestamp))
        return PyRef::steal(api->Date_FromDate(date->year, date->month, date->day, api->DateType));
    const auto& time = std::get<YamlDateTime>(timestamp);
    PyRef tzinfo = none();
    if (time.offset_minutes) {
        PyRef delta = PyRef::steal(api->Delta_FromDelta(0, *time.offset_minutes * 60, 0, 1, api->DeltaType));
        if (!delta) return delta;
        PyRef module = PyRef::steal(PyImport_ImportModule("datetime"));
        if (!module) return module;
        PyObject* name = kTimezoneName.get();
        if (!name) return PyRef();
        PyRef timezone = PyRef::steal(PyObject_GetAttr(module.get(), name));
        if (!timezone) return timezone;
        tzinfo = PyRef::steal(PyObject_CallOneArg(timezone.get(), delta.get()));
        if (!tzinfo) return tzinfo;
    }
    return PyRef::steal(api->DateTime_FromDateAndTime(time.year, time.month, time.day, time.hour, time.minute,
                                                      time.second, static_cast<int>(time.microsecond), tzinfo.get(),
                                                      api->DateTimeType));
}

PyRef apply_custom_tag(std::string_view tag, PyRef value, const ConversionOptions& options) {
    const std::string_view lookup = tag_callback_name(tag);
    if (options.tags) {
        PyRef key = utf8_to_str(lookup);
        if (!key) return key;
        PyRef callback = PyRef::borrow(PyDict_GetItemWithError(options.tags, key.get()));
        if (callback) return PyRef::steal(PyObject_CallOneArg(callback.get(), value.get()));
        if (PyErr_Occurred()) return PyRef();
    }
    if (options.tag_handler) {
        PyRef name = utf8_to_str(lookup);
        if (!name) return name;
        PyObject* args[] = {name.get(), value.get()};
        return PyRef::steal(PyObject_Vectorcall(options.tag_handler, args, 2, nullptr));
    }
    if (options.passthrough_tag) return make_tag(tag, std::move(value));
    return value;
}

}  // namespace ostrel::ffi
