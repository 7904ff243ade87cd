// Every message ostrel._annotated_scalars raises, side by side. They are
// PyErr_Format formats: the class name comes first, then the argument's name,
// type name or counts. Texts are behaviour (they follow the interpreter's own
// wording for calls): change them only on purpose.
#pragma once

namespace ostrel::package::messages {

inline constexpr char kNumberArgumentType[] = "%s() argument '%s' must be int, not %.200s";
inline constexpr char kTextArgumentType[] = "%s() argument '%s' must be str or None, not %.200s";
inline constexpr char kTooManyPositional[] = "%s() takes %zu positional arguments but %zd were given";
inline constexpr char kArgumentTwice[] = "%s() got multiple values for argument '%s'";
inline constexpr char kUnknownKeyword[] = "%s() got an unexpected keyword argument '%S'";
inline constexpr char kMissingArgument[] = "%s() missing required argument '%s' (pos %zu)";

}  // namespace ostrel::package::messages
