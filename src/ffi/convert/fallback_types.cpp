/*
 * Encodes Python objects that have no direct encoding, trying rules in a fixed order inside
 * encode_fallback: objects with isoformat, enum members, dataclass instances, numpy arrays and
 * scalars, uuid.UUID and decimal.Decimal, then path-like objects. Each rule returns Encoded with
 * `out` set, Failed with a Python error pending, or Unhandled so the next rule can try. The first
 * result other than Unhandled ends the search. Nested values go back through encoder.encode, and
 * texts are copied into the encoder with encoder.text. The numpy types and the dataclass markers
 * are looked up lazily and kept for the process.
 */
#include "ffi/convert/fallback_types.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "common/limits.hpp"
#include "encode/emit_error.hpp"
#include "encode/iso_text.hpp"
#include "ffi/errors.hpp"
#include "ffi/messages.hpp"
#include "ffi/runtime/lazy_cell.hpp"
#include "ffi/runtime/ordinary_failure.hpp"

namespace ostrel::ffi {

namespace {

// Attribute and method names used as Python str objects. Every user here treats a null get() as a
// failure and returns Failed.
constinit InternedName kIsoformatName{"isoformat"};
constinit InternedName kValueName{"value"};
constinit InternedName kDataclassFieldsName{"__dataclass_fields__"};
constinit InternedName kFieldTypeName{"_field_type"};
constinit InternedName kToListName{"tolist"};
constinit InternedName kItemName{"item"};
constinit InternedName kModuleName{"__module__"};
constinit InternedName kIsFiniteName{"is_finite"};
constinit InternedName kFspathName{"__fspath__"};
constinit InternedName kAsTupleName{"as_tuple"};

// numpy.ndarray and numpy.generic, or nothing when numpy cannot be imported;
// probed once per process, on the first numpy encoding.
struct NumpyTypes {
    PyObject* ndarray = nullptr;
    PyObject* generic = nullptr;
};
constinit LazyValue<NumpyTypes> numpy_cell;

// Nullptr with the error set when the import was interrupted (an ordinary
// failure counts as no numpy).
const NumpyTypes* probe_numpy() {
    numpy_cell.get_or_try_init([]() -> std::optional<NumpyTypes> {
        NumpyTypes types;
        PyRef numpy = PyRef::steal(PyImport_ImportModule("numpy"));
        // Each lookup runs only when the one before it succeeded, so checking `generic` alone
        // catches a failure at any of the three steps.
        PyRef ndarray = numpy ? PyRef::steal(PyObject_GetAttrString(numpy.get(), "ndarray")) : PyRef();
        PyRef generic = ndarray ? PyRef::steal(PyObject_GetAttrString(numpy.get(), "generic")) : PyRef();
        if (!generic) {
            if (!clear_ordinary_failure()) return std::nullopt;  // tried again next time
            return types;  // absent, for the life of the process
        }
        // Kept for the process: the cell never releases them.
        types.ndarray = ndarray.release();
        types.generic = generic.release();
        return types;
    });
    return numpy_cell.get();
}

// The markers that dataclasses puts on ClassVar and InitVar pseudo-fields in
// `__dataclass_fields__`; `dataclasses.fields()` leaves those out, and so do
// we. Looked up once; absent markers skip nothing.
struct DataclassMarkers {
    PyObject* class_var = nullptr;
    PyObject* init_var = nullptr;
};
constinit LazyValue<DataclassMarkers> dataclass_markers_cell;

// Nullptr with the error set when the lookup was interrupted.
const DataclassMarkers* dataclass_markers() {
    dataclass_markers_cell.get_or_try_init([]() -> std::optional<DataclassMarkers> {
        DataclassMarkers markers;
        PyRef module = PyRef::steal(PyImport_ImportModule("dataclasses"));
        // _FIELD_CLASSVAR and _FIELD_INITVAR are read as attributes of the dataclasses module.
        // When either is missing the markers stay null, and encode_dataclass then skips no field.
        PyRef class_var = module ? PyRef::steal(PyObject_GetAttrString(module.get(), "_FIELD_CLASSVAR")) : PyRef();
        PyRef init_var = class_var ? PyRef::steal(PyObject_GetAttrString(module.get(), "_FIELD_INITVAR")) : PyRef();
        if (!init_var) {
            if (!clear_ordinary_failure()) return std::nullopt;
            return markers;
        }
        markers.class_var = class_var.release();
        markers.init_var = init_var.release();
        return markers;
    });
    return dataclass_markers_cell.get();
}

bool name_is(PyObject* name, const char* expected) {
    return PyUnicode_Check(name) && PyUnicode_CompareWithASCIIString(name, expected) == 0;
}

// Owned UTF-8 of a str; false with the error set.
bool str_text(PyObject* str, std::string_view& out) {
    Py_ssize_t size = 0;
    // The view points into the UTF-8 buffer held by `str`, so the caller must keep `str` alive
    // while it reads `out`. Every caller here copies the text, through encoder.text or
    // normalize_iso_text, while the object is still held.
    const char* data = PyUnicode_AsUTF8AndSize(str, &size);
    if (!data) return false;
    out = std::string_view(data, static_cast<std::size_t>(size));
    return true;
}

// Maps the bool from a nested encoder.encode onto the result: true gives Encoded, false gives
// Failed with the encoder's error pending.
FallbackResult encoded_if(bool ok) { return ok ? FallbackResult::Encoded : FallbackResult::Failed; }

// Rule 1: dates and times as their ISO text.
FallbackResult encode_datetime(ValueEncoder& encoder, PyObject* object, const EncodeContext& context, YamlValue& out) {
    PyObject* name = kIsoformatName.get();
    if (!name) return FallbackResult::Failed;
    PyRef method;
    int found = lookup_optional_attr(object, name, method);
    if (found < 0) PyErr_Clear();  // a failing lookup only means "not a date"
    // With passthrough_datetime set, the object is Unhandled even when it has isoformat, so the
    // later rules still see it.
    if (found <= 0 || context.passthrough_datetime) return FallbackResult::Unhandled;
    PyRef text = PyRef::steal(PyObject_CallNoArgs(method.get()));
    if (!text) return FallbackResult::Failed;
    // An isoformat that returns something other than a str does not count as a date for this rule,
    // and the object moves on to the next rules.
    if (!PyUnicode_Check(text.get())) return FallbackResult::Unhandled;
    std::string_view iso;
    if (!str_text(text.get(), iso)) return FallbackResult::Failed;
    // The ISO text is rewritten according to the context's microsecond, naive-as-UTC and Z-suffix
    // options, and the result is then copied into the encoder.
    std::string normalized = normalize_iso_text(iso, IsoTextOptions{.omit_microseconds = context.omit_microseconds,
                                                                    .naive_utc = context.naive_utc,
                                                                    .utc_z = context.utc_z});
    out = YamlValue::string(encoder.text(normalized));
    return FallbackResult::Encoded;
}

// Rule 3: a mapping of the instance's fields, in definition order.
FallbackResult encode_dataclass(ValueEncoder& encoder, PyObject* object, PyObject* fields, const EncodeContext& context,
                                YamlValue& out) {
    PairList pairs = encoder.pair_list();
    auto add_field = [&](PyObject* name) -> bool {
        if (!PyUnicode_Check(name)) {
            PyErr_Format(PyExc_TypeError, messages::kDataclassFieldName, Py_TYPE(name)->tp_name);
            return false;
        }
        std::string_view text;
        if (!str_text(name, text)) return false;
        PyRef value = PyRef::steal(PyObject_GetAttr(object, name));
        if (!value) return false;
        // The pair is added before its value is encoded, so the value is written straight into
        // pair.value. On failure the partial list is dropped with `pairs`.
        MappingPair& pair = pairs.emplace_back();
        pair.key = YamlValue::string(encoder.text(text));
        return encoder.encode(value.get(), context, pair.value);
    };

    // A dataclass stores a dict here. Any other object is iterated, and each item is taken as a
    // field name, with no ClassVar or InitVar filtering.
    if (PyDict_Check(fields)) {
        // Entries are copied first: reading an attribute runs Python code.
        const DataclassMarkers* markers = dataclass_markers();
        if (!markers) return FallbackResult::Failed;
        std::vector<PyRef> entries;
        entries.reserve(2 * static_cast<std::size_t>(PyDict_GET_SIZE(fields)));
        Py_ssize_t position = 0;
        PyObject* name = nullptr;
        PyObject* field = nullptr;
        // Names and Field objects are interleaved, two entries per field. Each is held by a new
        // reference, so both outlive any change a getter makes to the dict.
        while (PyDict_Next(fields, &position, &name, &field)) {
            entries.push_back(PyRef::borrow(name));
            entries.push_back(PyRef::borrow(field));
        }
        pairs.reserve(entries.size() / 2);
        PyObject* field_type_name = kFieldTypeName.get();
        if (!field_type_name) return FallbackResult::Failed;
        for (std::size_t i = 0; i < entries.size(); i += 2) {
            PyRef field_type;
            // Only an interrupt fails here. An ordinary failure to read `_field_type` is cleared,
            // and the field is kept.
            if (lookup_optional_attr(entries[i + 1].get(), field_type_name, field_type) < 0 &&
                !clear_ordinary_failure()) {
                return FallbackResult::Failed;
            }
            PyObject* kind = field_type.get();
            // Fields whose _field_type is the ClassVar or InitVar marker are skipped. With null
            // markers nothing matches, because `kind` is non-null at this point.
            if (kind && (kind == markers->class_var || kind == markers->init_var)) continue;
            if (!add_field(entries[i].get())) return FallbackResult::Failed;
        }
    } else {
        PyRef iterator = PyRef::steal(PyObject_GetIter(fields));
        if (!iterator) return FallbackResult::Failed;
        while (PyRef name = PyRef::steal(PyIter_Next(iterator.get()))) {
            if (!add_field(name.get())) return FallbackResult::Failed;
        }
        // PyIter_Next returns null both at the end and on error, so PyErr_Occurred tells the two
        // apart.
        if (PyErr_Occurred()) return FallbackResult::Failed;
    }
    out = YamlValue::mapping(std::move(pairs));
    return FallbackResult::Encoded;
}

// Rule 4: numpy arrays and scalars through tolist(), else item().
FallbackResult encode_numpy(ValueEncoder& encoder, PyObject* object, const EncodeContext& context, YamlValue& out) {
    const NumpyTypes* numpy = probe_numpy();
    if (!numpy) return FallbackResult::Failed;
    // When numpy is absent for the process, this rule never handles anything.
    if (!numpy->ndarray) return FallbackResult::Unhandled;
    int is_array = PyObject_IsInstance(object, numpy->ndarray);
    if (is_array < 0) return FallbackResult::Failed;
    if (!is_array) {
        // Arrays are checked first, then numpy scalars. An object that is neither goes to the next
        // rule.
        int is_scalar = PyObject_IsInstance(object, numpy->generic);
        if (is_scalar < 0) return FallbackResult::Failed;
        if (!is_scalar) return FallbackResult::Unhandled;
    }
    // The first method whose call succeeds gives the plain object, which is encoded recursively.
    // An ordinary failure of tolist() is cleared so item() can be tried; if both fail, the object
    // is Unhandled.
    for (InternedName* method : {&kToListName, &kItemName}) {
        PyObject* name = method->get();
        if (!name) return FallbackResult::Failed;
        PyRef plain = PyRef::steal(PyObject_CallMethodNoArgs(object, name));
        if (plain) return encoded_if(encoder.encode(plain.get(), context, out));
        if (!clear_ordinary_failure()) return FallbackResult::Failed;
    }
    return FallbackResult::Unhandled;
}

// Whether the fixed-point text of a finite Decimal holds at most
// kMaxDecimalDigits digits, decided from its coefficient and exponent alone:
// Decimal("1e400000000") would otherwise be written out digit by digit.
// False with the Python error set when that cannot be read or is too long.
bool check_decimal_digits(PyObject* object) {
    PyObject* as_tuple_name = kAsTupleName.get();
    if (!as_tuple_name) return false;
    PyRef parts = PyRef::steal(PyObject_CallMethodNoArgs(object, as_tuple_name));
    if (!parts) return false;
    // as_tuple must give a 3-tuple (sign, digits, exponent), with a tuple of digits and an int
    // exponent. Any other shape raises TypeError.
    if (!PyTuple_Check(parts.get()) || PyTuple_GET_SIZE(parts.get()) != 3 ||
        !PyTuple_Check(PyTuple_GET_ITEM(parts.get(), 1)) || !PyLong_Check(PyTuple_GET_ITEM(parts.get(), 2))) {
        PyErr_SetString(PyExc_TypeError, messages::kDecimalAsTuple);
        return false;
    }
    PyObject* digits = PyTuple_GET_ITEM(parts.get(), 1);
    const auto count = static_cast<long long>(PyTuple_GET_SIZE(digits));
    int overflow = 0;
    // On overflow this returns -1 with `overflow` set to +1 or -1 and no error raised. So only -1
    // with an error pending is a real failure.
    const long long exponent = PyLong_AsLongLongAndOverflow(PyTuple_GET_ITEM(parts.get(), 2), &overflow);
    if (exponent == -1 && PyErr_Occurred()) return false;
    bool zero = false;
    // Zero is read from a one-digit coefficient whose digit is falsy, e.g. Decimal("0.00") has
    // digits (0,).
    if (count == 1) {
        const int is_zero = PyObject_Not(PyTuple_GET_ITEM(digits, 0));
        if (is_zero < 0) return false;
        zero = is_zero == 1;
    }
    // Digits before and after the point: "0" alone for a zero with a
    // non-negative exponent, "0." and the scale when the value is below one.
    bool fits = false;
    // A zero whose exponent overflows long long fits only when that exponent is positive. Any
    // other overflow is too long.
    if (overflow != 0) {
        fits = zero && overflow > 0;
    } else if (exponent >= 0) {
        // Example: digits (1,2,3) with exponent 2 is 12300, so 3 + 2 = 5 digits. Testing exponent
        // < kMaxDecimalDigits first keeps count + exponent from overflowing.
        fits = zero || (exponent < kMaxDecimalDigits && count + exponent <= kMaxDecimalDigits);
    } else if (exponent > -kMaxDecimalDigits) {
        // Example: digits (1,2,3) with exponent -5 is 0.00123, so max(3, 1 + 5) = 6 digits. A zero
        // with exponent -2 is 0.00, so 1 + 2 = 3. Exponents at or below -kMaxDecimalDigits never
        // fit.
        fits = (zero ? 1 - exponent : std::max(count, 1 - exponent)) <= kMaxDecimalDigits;
    }
    if (!fits) raise_encode_error(kDecimalTooLargeMessage);
    return fits;
}

// decimal.Decimal: a float when the float reads back as the same decimal,
// an integer's digits when there is no fraction, else the fixed-point text
// (refused beyond kMaxDecimalDigits digits).
FallbackResult encode_decimal(ValueEncoder& encoder, PyObject* object, YamlValue& out) {
    PyObject* is_finite_name = kIsFiniteName.get();
    if (!is_finite_name) return FallbackResult::Failed;
    PyRef finite = PyRef::steal(PyObject_CallMethodNoArgs(object, is_finite_name));
    if (!finite) return FallbackResult::Failed;
    if (!PyBool_Check(finite.get())) {
        PyErr_Format(PyExc_TypeError, messages::kIsFiniteResult, Py_TYPE(finite.get())->tp_name);
        return FallbackResult::Failed;
    }
    // Infinities and NaNs are written as floats, obtained through the Decimal's float conversion.
    if (finite.get() == Py_False) {
        double value = PyFloat_AsDouble(object);
        if (value == -1.0 && PyErr_Occurred()) {
            // A signalling NaN refuses the conversion.
            if (!clear_ordinary_failure()) return FallbackResult::Failed;
            value = std::nan("");
        }
        out = YamlValue::floating(value);
        return FallbackResult::Encoded;
    }
    if (!check_decimal_digits(object)) return FallbackResult::Failed;
    // The format spec "f" asks the Decimal for its fixed-point text.
    PyRef fixed_point = PyRef::steal(PyUnicode_FromStringAndSize("f", 1));
    if (!fixed_point) return FallbackResult::Failed;
    PyRef fixed = PyRef::steal(PyObject_Format(object, fixed_point.get()));
    if (!fixed) return FallbackResult::Failed;
    if (!PyUnicode_Check(fixed.get())) {
        PyErr_Format(PyExc_TypeError, messages::kFormatResult, Py_TYPE(fixed.get())->tp_name);
        return FallbackResult::Failed;
    }
    std::string_view text;
    if (!str_text(fixed.get(), text)) return FallbackResult::Failed;
    // No point means no fraction. For example, Decimal("12E+2") formats as "1200" and is kept
    // exactly, as an integer's digits.
    if (text.find('.') == std::string_view::npos) {
        out = YamlValue::big_int(encoder.text(text));
        return FallbackResult::Encoded;
    }
    Text fixed_text = encoder.text(text);
    double value = PyFloat_AsDouble(object);
    // If the float conversion fails in an ordinary way, the fixed-point text is kept as a string.
    if (value == -1.0 && PyErr_Occurred()) {
        if (!clear_ordinary_failure()) return FallbackResult::Failed;
        out = YamlValue::string(std::move(fixed_text));
        return FallbackResult::Encoded;
    }
    PyRef as_float = PyRef::steal(PyFloat_FromDouble(value));
    if (!as_float) return FallbackResult::Failed;
    PyRef repr = PyRef::steal(PyObject_Repr(as_float.get()));
    if (!repr) return FallbackResult::Failed;
    // Round trip: the float's repr is parsed back with the object's own type and compared by
    // value. Decimal("0.5") becomes 0.5, then Decimal("0.5"), which is equal, so it is written as
    // a float. Decimal("0.1234567890123456789") becomes 0.12345678901234568, which is not equal,
    // so the exact text is kept as a string.
    PyRef back = PyRef::steal(PyObject_CallOneArg(reinterpret_cast<PyObject*>(Py_TYPE(object)), repr.get()));
    if (!back) return FallbackResult::Failed;
    int equal = PyObject_RichCompareBool(back.get(), object, Py_EQ);
    if (equal < 0) return FallbackResult::Failed;
    out = equal ? YamlValue::floating(value) : YamlValue::string(std::move(fixed_text));
    return FallbackResult::Encoded;
}

// Rule 5: uuid.UUID and decimal.Decimal, by class and module name. Unhandled
// for every other type, including look-alikes from other modules.
FallbackResult encode_by_class_name(ValueEncoder& encoder, PyObject* object, PyObject* type_name, YamlValue& out) {
    // The short type name is checked first, so __module__ is read only for classes named UUID or
    // Decimal.
    const bool is_uuid = name_is(type_name, "UUID");
    if (!is_uuid && !name_is(type_name, "Decimal")) return FallbackResult::Unhandled;
    PyObject* module_attr = kModuleName.get();
    if (!module_attr) return FallbackResult::Failed;
    PyRef module = PyRef::steal(PyObject_GetAttr(reinterpret_cast<PyObject*>(Py_TYPE(object)), module_attr));
    if (!module) return FallbackResult::Failed;
    if (!PyUnicode_Check(module.get())) {
        PyErr_Format(PyExc_TypeError, messages::kModuleName, Py_TYPE(module.get())->tp_name);
        return FallbackResult::Failed;
    }
    if (is_uuid) {
        if (!name_is(module.get(), "uuid")) return FallbackResult::Unhandled;
        PyRef text = PyRef::steal(PyObject_Str(object));
        if (!text) return FallbackResult::Failed;
        std::string_view view;
        if (!str_text(text.get(), view)) return FallbackResult::Failed;
        out = YamlValue::string(encoder.text(view));
        return FallbackResult::Encoded;
    }
    if (!name_is(module.get(), "decimal")) return FallbackResult::Unhandled;
    return encode_decimal(encoder, object, out);
}

// Rule 6: path-like objects whose `__fspath__` gives a str.
FallbackResult encode_path(ValueEncoder& encoder, PyObject* object, YamlValue& out) {
    PyObject* name = kFspathName.get();
    if (!name) return FallbackResult::Failed;
    PyRef method;
    int found = lookup_optional_attr(object, name, method);
    // Unlike the isoformat lookup, a failing __fspath__ lookup gives Failed rather than falling
    // through.
    if (found <= 0) return found < 0 ? FallbackResult::Failed : FallbackResult::Unhandled;
    PyRef path = PyRef::steal(PyObject_CallNoArgs(method.get()));
    if (!path) return FallbackResult::Failed;
    if (!PyUnicode_Check(path.get())) return FallbackResult::Unhandled;  // bytes paths are not text
    std::string_view text;
    if (!str_text(path.get(), text)) return FallbackResult::Failed;
    out = YamlValue::string(encoder.text(text));
    return FallbackResult::Encoded;
}

}  // namespace

FallbackResult encode_fallback(ValueEncoder& encoder, PyObject* object, const EncodeContext& context, YamlValue& out) {
    FallbackResult result = encode_datetime(encoder, object, context, out);
    if (result != FallbackResult::Unhandled) return result;

    PyTypeObject* type = Py_TYPE(object);
    // Both names are read before the enum rule. A failure to read either one fails the whole
    // fallback.
    PyRef type_name = PyRef::steal(PyType_GetName(type));
    if (!type_name) return FallbackResult::Failed;
    PyRef meta_name = PyRef::steal(PyType_GetName(Py_TYPE(reinterpret_cast<PyObject*>(type))));
    if (!meta_name) return FallbackResult::Failed;

    // Enum members are recognised by the name of their metaclass, under either spelling, and are
    // encoded as their .value through the full encoder.
    if (name_is(meta_name.get(), "EnumType") || name_is(meta_name.get(), "EnumMeta")) {
        PyObject* name = kValueName.get();
        if (!name) return FallbackResult::Failed;
        PyRef value = PyRef::steal(PyObject_GetAttr(object, name));
        if (!value) return FallbackResult::Failed;
        return encoded_if(encoder.encode(value.get(), context, out));
    }

    if (!context.passthrough_dataclass) {
        PyObject* name = kDataclassFieldsName.get();
        if (!name) return FallbackResult::Failed;
        PyRef fields;
        int found = lookup_optional_attr(object, name, fields);
        if (found < 0) return FallbackResult::Failed;
        // A dataclass type carries __dataclass_fields__ too. PyType_Check keeps classes out, so
        // only instances become mappings.
        if (found && !PyType_Check(object)) return encode_dataclass(encoder, object, fields.get(), context, out);
    }

    // probe_numpy is reached only through this branch, so numpy is never imported unless
    // serialize_numpy is set.
    if (context.serialize_numpy) {
        result = encode_numpy(encoder, object, context, out);
        if (result != FallbackResult::Unhandled) return result;
    }

    result = encode_by_class_name(encoder, object, type_name.get(), out);
    if (result != FallbackResult::Unhandled) return result;

    // Path-like objects come last. Whatever encode_path returns, Unhandled included, is the
    // result.
    return encode_path(encoder, object, out);
}

}  // namespace ostrel::ffi
