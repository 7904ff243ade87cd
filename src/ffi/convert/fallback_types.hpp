// Library types the encoder knows without importing their modules, tried
// after the built-in types and the serializers and before `default`:
//
//  1. anything with an `isoformat` method (dates, times, datetimes): its ISO
//     text, rewritten by the date-time options; always a string, never a
//     timestamp value;
//  2. enum members (their metaclass is named EnumType or EnumMeta): `value`;
//  3. dataclass instances: a mapping of their fields in definition order;
//  4. numpy arrays and scalars, with OPT_SERIALIZE_NUMPY: `tolist()`, else
//     `item()`; numpy is imported on the first such encoding only, and its
//     absence is remembered for the process;
//  5. uuid.UUID (by class and module name): its hyphenated text;
//     decimal.Decimal: a float when one reads back as the same decimal, an
//     integer when it has no fraction, else its fixed-point text;
//  6. path-like objects: the `str` that `__fspath__` returns.
//
// Each rule produces a value, fails (the Python error ends the encoding), or
// passes the object on; an object that no rule takes is unhandled.
#pragma once

#include <cstdint>

#include "ffi/convert/from_python.hpp"
#include "ffi/runtime/py_ref.hpp"
#include "value/value.hpp"

namespace ostrel::ffi {

enum class FallbackResult : std::uint8_t {
    Encoded,    // `out` holds the value
    Failed,     // the Python error is set
    Unhandled,  // no rule applies; no error set
};

// `context` is the object's child context: every value a rule produces is
// encoded with it.
FallbackResult encode_fallback(ValueEncoder& encoder, PyObject* object, const EncodeContext& context, YamlValue& out);

}  // namespace ostrel::ffi
