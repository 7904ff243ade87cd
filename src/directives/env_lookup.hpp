// Reading an `!env_var` text: "NAME [default words]".
//
// The text splits into words at runs of Unicode white space (the 25
// White_Space code points, so U+00A0 separates too). A variable counts as set
// when it exists and its value is valid UTF-8; a set but empty variable gives
// "", not the default. A name holding NUL or "=" is never set: no variable
// can have such a name, and the C lookup would answer for another one
// (getenv stops at the NUL, and "A=B" finds A when A's value starts "B=").
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The raw value of a variable, or nothing when it is absent. Callers of the
// expansion hold the interpreter lock, under which the interpreter's own
// environment writes (os.environ, putenv) happen, so the process environment
// is stable during a lookup.
using EnvReader = std::function<std::optional<std::string>(const std::string& name)>;

// The process environment (getenv).
std::optional<std::string> read_process_env(const std::string& name);

// The process environment as it stands at the reader's first lookup, read in
// one pass into a table: a load with many `!env_var` directives costs one
// walk over the environment rather than one per directive (getenv compares
// its way through every variable). Where a name appears twice the first
// wins, as for getenv. The environment must not change while the reader is
// in use: a Python caller holds the interpreter lock for the whole load.
EnvReader environment_snapshot_reader();

struct EnvVarValue {
    std::string name;                  // the first word; empty for a blank text
    std::optional<std::string> value;  // nothing: the name alone and not set
};

// The value a text stands for: the variable's value when it is set; else the
// remaining words joined by single spaces; "" for a blank text; nothing for a
// lone name that is not set (strict mode fails, lenient mode gives null).
EnvVarValue evaluate_env_var_text(std::string_view text, const EnvReader& read = read_process_env);

}  // namespace ostrel
