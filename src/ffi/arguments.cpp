/*
 * Places the arguments of a Python call into one slot per parameter of a `Signature` and converts
 * single argument values. Both `bind_arguments` overloads follow the same steps: clear every slot,
 * check the positional count, copy the positional arguments, pass each keyword to `bind_keyword`,
 * then let `finish_binding` report the remaining errors. Every binding error is raised as a
 * TypeError, with a message built by the small string helpers. `add_argument_note` attaches a note
 * to whatever exception is pending, which is how the `to_*` conversions are tied to a parameter
 * name.
 */
#include "ffi/arguments.hpp"

#include <vector>

#include "ffi/messages.hpp"
#include "ffi/runtime/entry.hpp"
#include "ffi/runtime/lazy_cell.hpp"

namespace ostrel::ffi {

namespace {

// Interned method name that `add_argument_note` calls on the exception; its `get()` may yield
// null, and that case is checked there.
constinit InternedName kAddNoteName{"add_note"};

// Example: a signature whose function is "get" gives "get()".
std::string call_name(const Signature& signature) {
    std::string out(signature.function);
    out += "()";
    return out;
}

void type_error(const std::string& message) { PyErr_SetString(PyExc_TypeError, message.c_str()); }

// Only a count of exactly one stays singular. Example: (1, "positional argument") gives "1
// positional argument", while (0, …) and (3, …) both get the trailing 's'.
std::string plural(std::size_t count, const char* word) {
    std::string out = std::to_string(count);
    out += ' ';
    out += word;
    if (count != 1) out += 's';
    return out;
}

// 'a'; 'a' and 'b'; 'a', 'b', and 'c'
std::string quoted_list(const std::vector<std::string_view>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // With two names the separator is " and ". With three or more, every separator is ", "
        // except the last, which is ", and ". Example: {a, b, c} gives ", " at i=1 and ", and " at
        // i=2. An empty list gives an empty string.
        if (i > 0) out += (names.size() == 2) ? " and " : (i + 1 == names.size() ? ", and " : ", ");
        out += '\'';
        out += names[i];
        out += '\'';
    }
    return out;
}

// Index of the parameter called `key`, or names.size().
std::size_t find_parameter(const Signature& signature, PyObject* key) {
    // Linear scan over the parameter names; a compare result of 0 means equal. The names.size()
    // sentinel is what `bind_keyword` tests for "unknown keyword".
    for (std::size_t i = 0; i < signature.names.size(); ++i) {
        if (PyUnicode_CompareWithASCIIString(key, signature.names[i]) == 0) return i;
    }
    return signature.names.size();
}

bool check_positional_count(const Signature& signature, std::size_t count) {
    // A count equal to `positional` is accepted. Example: positional 2 and count 3 give "get()
    // takes 2 positional arguments but 3 were given".
    if (count <= signature.positional) return true;
    std::string message = call_name(signature);
    message += " takes ";
    message += plural(signature.positional, "positional argument");
    message += " but ";
    message += std::to_string(count);
    message += count == 1 ? " was given" : " were given";
    type_error(message);
    return false;
}

// Binds one keyword argument; collects positional-only names given by keyword.
bool bind_keyword(const Signature& signature, PyObject* key, PyObject* value, std::span<PyObject*> out,
                  std::vector<std::string_view>& positional_only_by_keyword) {
    // Checked before `find_parameter`, which compares the key as a str.
    if (!PyUnicode_Check(key)) {
        type_error(call_name(signature) + " keywords must be strings");
        return false;
    }
    const std::size_t index = find_parameter(signature, key);
    if (index == signature.names.size()) {
        const char* text = PyUnicode_AsUTF8(key);
        // A failed UTF-8 conversion leaves its own exception pending, and that exception is
        // reported instead of the TypeError.
        if (!text) return false;
        type_error(call_name(signature) + " got an unexpected keyword argument '" + text + "'");
        return false;
    }
    // Not an error yet: the name is collected, and its value is never stored, so that
    // `finish_binding` can report every such name in one message.
    if (index < signature.positional_only) {
        positional_only_by_keyword.push_back(signature.names[index]);
        return true;
    }
    // A non-null slot was already filled, either by position or by an earlier keyword. This relies
    // on `bind_arguments` clearing every slot first.
    if (out[index]) {
        type_error(call_name(signature) + " got multiple values for argument '" + signature.names[index] + "'");
        return false;
    }
    // Stores a borrowed reference; no reference count is taken.
    out[index] = value;
    return true;
}

bool finish_binding(const Signature& signature, std::span<PyObject*> out,
                    const std::vector<std::string_view>& positional_only_by_keyword) {
    // Checked before missing arguments, so a call with both faults raises only this message.
    if (!positional_only_by_keyword.empty()) {
        type_error(call_name(signature) + " got some positional-only arguments passed as keyword arguments: " +
                   quoted_list(positional_only_by_keyword));
        return false;
    }
    std::vector<std::string_view> missing;
    // Only the first `required` slots are checked, so required parameters must lead `names`.
    // Example: get(1) with required 2 gives "get() missing 1 required positional argument:
    // 'default'".
    for (std::size_t i = 0; i < signature.required; ++i) {
        if (!out[i]) missing.push_back(signature.names[i]);
    }
    if (!missing.empty()) {
        type_error(call_name(signature) + " missing " + plural(missing.size(), "required positional argument") + ": " +
                   quoted_list(missing));
        return false;
    }
    return true;
}

}  // namespace

bool bind_arguments(const Signature& signature, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                    std::span<PyObject*> out) {
    // A null slot marks "not given" and also drives the duplicate check in `bind_keyword`. After
    // an early failure, the slots may be left partly filled.
    for (PyObject*& slot : out) slot = nullptr;
    const auto count = static_cast<std::size_t>(nargs);
    if (!check_positional_count(signature, count)) return false;
    // Relies on `out` having one slot per name; `count` cannot exceed `positional` here.
    for (std::size_t i = 0; i < count; ++i) out[i] = args[i];
    std::vector<std::string_view> positional_only_by_keyword;
    if (kwnames) {
        // Keyword values follow the positional ones, so the value for name k sits at args[nargs +
        // k].
        const Py_ssize_t keywords = PyTuple_GET_SIZE(kwnames);
        for (Py_ssize_t k = 0; k < keywords; ++k) {
            if (!bind_keyword(signature, PyTuple_GET_ITEM(kwnames, k), args[nargs + k], out,
                              positional_only_by_keyword)) {
                return false;
            }
        }
    }
    return finish_binding(signature, out, positional_only_by_keyword);
}

bool bind_arguments(const Signature& signature, PyObject* args, PyObject* kwargs, std::span<PyObject*> out) {
    for (PyObject*& slot : out) slot = nullptr;
    // `args` is read as a tuple without a type check.
    const auto count = static_cast<std::size_t>(PyTuple_GET_SIZE(args));
    if (!check_positional_count(signature, count)) return false;
    for (std::size_t i = 0; i < count; ++i) out[i] = PyTuple_GET_ITEM(args, static_cast<Py_ssize_t>(i));
    std::vector<std::string_view> positional_only_by_keyword;
    if (kwargs) {
        Py_ssize_t position = 0;
        PyObject* key = nullptr;
        PyObject* value = nullptr;
        // Visits the dict in its own order with borrowed references and stops at the first keyword
        // that fails.
        while (PyDict_Next(kwargs, &position, &key, &value)) {
            if (!bind_keyword(signature, key, value, out, positional_only_by_keyword)) return false;
        }
    }
    return finish_binding(signature, out, positional_only_by_keyword);
}

std::optional<std::uint64_t> to_u64(PyObject* value) {
    // Goes through `__index__`: a non-integer raises TypeError here.
    PyRef index = PyRef::steal(PyNumber_Index(value));
    if (!index) return std::nullopt;
    const unsigned long long result = PyLong_AsUnsignedLongLong(index.get());
    // 2**64-1 is a valid result with the same bit pattern as the error value, so only a pending
    // error marks a failure, such as OverflowError for a negative number or one of 2**64 or more.
    if (result == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return std::nullopt;
    return static_cast<std::uint64_t>(result);
}

std::optional<std::string> to_path(PyObject* value) {
    // Accepts str, bytes or any object with `__fspath__`; anything else raises TypeError.
    PyRef path = PyRef::steal(PyOS_FSPath(value));
    if (!path) return std::nullopt;
    if (PyUnicode_Check(path.get())) {
        // Only str is encoded, with the file-system encoding; bytes pass through unchanged.
        // Reassigning releases the str.
        path = PyRef::steal(PyUnicode_EncodeFSDefault(path.get()));
        if (!path) return std::nullopt;
    }
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(path.get(), &data, &size) < 0) return std::nullopt;
    // The length comes from the size, so embedded NUL bytes are kept. The bytes are copied while
    // `path` still owns them.
    return std::string(data, static_cast<std::size_t>(size));
}

PyObject* to_dict(PyObject* value) {
    // Returns the argument itself as a borrowed reference; dict subclasses are accepted.
    if (PyDict_Check(value)) return value;
    PyErr_Format(PyExc_TypeError, messages::kExpectedDict, Py_TYPE(value)->tp_name);
    return nullptr;
}

void add_argument_note(std::string_view name) {
    // Takes the exception out of the error indicator, so that `add_note` is called with no error
    // pending. With nothing pending, there is nothing to annotate.
    PyObject* exception = PyErr_GetRaisedException();
    if (!exception) return;
    std::string note = "while processing '";
    note += name;
    note += '\'';
    PyObject* method = kAddNoteName.get();
    PyRef text = PyRef::steal(PyUnicode_FromStringAndSize(note.data(), static_cast<Py_ssize_t>(note.size())));
    if (method && text) {
        // The call's result is discarded. Any failure here, or in building the text, is cleared
        // below so that only the original exception is restored.
        PyRef result = PyRef::steal(PyObject_CallMethodOneArg(exception, method, text.get()));
    }
    PyErr_Clear();
    // Puts the original exception back, passing the reference taken above.
    PyErr_SetRaisedException(exception);
}

}  // namespace ostrel::ffi
