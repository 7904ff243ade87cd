/*
 * Builds the package's annotated str, int and float objects for annotated loads. Each class is
 * looked up once as an attribute of the imported `ostrel` module and kept in a lazy cell. If the
 * package also exports a capsule whose version and size match, and whose class in that slot is the
 * very object looked up, instances are made through that C entry. Otherwise the class is called
 * with eleven positional arguments. Both paths map the annotation's style to a shared Python name
 * and pass missing texts as None.
 */
#include "ffi/convert/annotated_scalars.hpp"

#include <array>

#include "ffi/convert/key_cache.hpp"
#include "ffi/runtime/lazy_cell.hpp"
#include "ffi/runtime/ordinary_failure.hpp"
#include "package/annotated_scalars_api.hpp"

namespace ostrel::ffi {

namespace {

using package::AnnotatedScalarsApi;

// A class as found in the package, and whether it is the package module's
// own, which its C entry makes without boxing the annotation.
struct FoundClass {
    PyObject* cls;
    const AnnotatedScalarsApi* api;  // nullptr: call the class
};

// One cell per AnnotatedScalarClass, indexed by its value (Str 0, Int 1, Float 2), the same order
// as kClassNames.
constinit std::array<LazyValue<FoundClass>, 3> classes{};

constexpr std::array<const char*, 3> kClassNames = {"OstrelAnnotatedStr", "OstrelAnnotatedInt", "OstrelAnnotatedFloat"};

// Indexed by the numeric value of ScalarStyle, so this order has to follow that enum's. A null
// get() makes both scalar builders return empty.
constinit std::array<InternedName, 5> style_names = {
    InternedName("plain"),   InternedName("single"), InternedName("double"),
    InternedName("literal"), InternedName("folded"),
};

PyObject* text_or_none(PyObject* text) noexcept { return text ? text : Py_None; }

// The package module's C entry, when it has one of this layout; the error
// of a failed lookup is cleared (the classes are then called), but for an
// interrupt of the import, which stays pending.
const AnnotatedScalarsApi* package_api() {
    auto* api = static_cast<const AnnotatedScalarsApi*>(PyCapsule_Import(package::kApiCapsuleName, 0));
    if (!api) {
        clear_ordinary_failure();
        return nullptr;
    }
    // A capsule of another version or size is ignored without setting an error, so found_class
    // falls back to calling the classes.
    if (api->version != package::kApiVersion || api->size != sizeof(AnnotatedScalarsApi)) return nullptr;
    return api;
}

std::optional<FoundClass> found_class(AnnotatedScalarClass which) {
    const auto index = static_cast<std::size_t>(which);
    return classes[index].get_or_try_init([&]() -> std::optional<FoundClass> {
        // Only the class reference is kept; the module reference is dropped when `package` goes
        // out of scope.
        PyRef package = PyRef::steal(PyImport_ImportModule("ostrel"));
        if (!package) return std::nullopt;
        // Kept for the process, as the package keeps it.
        PyObject* cls = PyObject_GetAttrString(package.get(), kClassNames[index]);
        if (!cls) return std::nullopt;
        const AnnotatedScalarsApi* api = package_api();
        // Only an interrupt left pending by package_api fails the lookup here. The class reference
        // is released on that path so it does not leak.
        if (!api && PyErr_Occurred()) {
            Py_DECREF(cls);
            return std::nullopt;
        }
        // The capsule's make functions are used only for the exact class object found as the
        // attribute; if the attribute is some other object, the class is called instead.
        if (api && api->classes[index] != cls) api = nullptr;
        return FoundClass{cls, api};
    });
}

package::ScalarFields api_fields(const ScalarAnnotation& annotation, PyObject* style) {
    return package::ScalarFields{
        .line = annotation.line,
        .column = annotation.column,
        .file = annotation.file,
        .end_line = annotation.end_line,
        .end_column = annotation.end_column,
        .style = style,
        .source_tag = annotation.source_tag,
        .source_target = annotation.source_target,
        .offset = annotation.offset,
        .end_offset = annotation.end_offset,
    };
}

// The eleven-argument call.
PyRef call_class(PyObject* cls, PyObject* value, const ScalarAnnotation& annotation, PyObject* style) {
    const std::array<PyRef, 6> numbers = {
        PyRef::steal(PyLong_FromSize_t(annotation.line)),     PyRef::steal(PyLong_FromSize_t(annotation.column)),
        PyRef::steal(PyLong_FromSize_t(annotation.end_line)), PyRef::steal(PyLong_FromSize_t(annotation.end_column)),
        PyRef::steal(PyLong_FromSize_t(annotation.offset)),   PyRef::steal(PyLong_FromSize_t(annotation.end_offset)),
    };
    // A failed conversion leaves its error set; the numbers already made are released with the
    // array.
    for (const PyRef& number : numbers) {
        if (!number) return PyRef();
    }
    // text_or_none passes Py_None for a missing file or source text. Every entry is borrowed, only
    // for the duration of the call.
    PyObject* args[] = {
        value,
        numbers[0].get(),
        numbers[1].get(),
        text_or_none(annotation.file),
        numbers[2].get(),
        numbers[3].get(),
        style,
        text_or_none(annotation.source_tag),
        text_or_none(annotation.source_target),
        numbers[4].get(),
        numbers[5].get(),
    };
    return PyRef::steal(PyObject_Vectorcall(cls, args, 11, nullptr));
}

}  // namespace

PyObject* annotated_scalar_class(AnnotatedScalarClass which) {
    std::optional<FoundClass> found = found_class(which);
    return found ? found->cls : nullptr;
}

PyRef make_annotated_scalar(AnnotatedScalarClass which, PyObject* value, const ScalarAnnotation& annotation) {
    std::optional<FoundClass> found = found_class(which);
    if (!found) return PyRef();
    PyObject* style = style_names[static_cast<std::size_t>(annotation.style)].get();
    if (!style) return PyRef();
    if (found->api) {
        const package::ScalarFields fields = api_fields(annotation, style);
        // The C entry takes a struct of plain fields, so none of the six Python ints that
        // call_class builds are made.
        return PyRef::steal(found->api->make(found->cls, value, &fields));
    }
    return call_class(found->cls, value, annotation, style);
}

PyRef make_annotated_str(std::string_view text, const ScalarAnnotation& annotation) {
    std::optional<FoundClass> found = found_class(AnnotatedScalarClass::Str);
    if (!found) return PyRef();
    PyObject* style = style_names[static_cast<std::size_t>(annotation.style)].get();
    if (!style) return PyRef();
    if (found->api) {
        const package::ScalarFields fields = api_fields(annotation, style);
        // With the C entry the UTF-8 bytes go straight to make_str. Without it a str is made first
        // and passed as the value.
        return PyRef::steal(
            found->api->make_str(found->cls, text.data(), static_cast<Py_ssize_t>(text.size()), &fields));
    }
    PyRef value = utf8_to_str(text);
    if (!value) return value;
    return call_class(found->cls, value.get(), annotation, style);
}

}  // namespace ostrel::ffi
