// The directive load of loads: the text composed and its configuration
// directives expanded (OPT_INCLUDES, OPT_SECRETS, OPT_ENV_VAR), for every road
// that works on the expanded trees.
//
//     std::optional<DirectiveLoad> loaded = run_directive_load(args, text);
//     if (!loaded) return PyRef();  // the exception is set
//     // loaded->documents borrow loaded->files' texts: keep them together.
//
// In order: the include context from the arguments (`include_dir` or ".",
// `root_path`, the directive flags, OPT_INCLUDE_DIR_RECURSIVE, lenient
// secrets with `on_missing_secret` or OPT_SECRET_NOT_FOUND_WARN, lenient
// variables likewise); the expansion; on failure the exception of the error's
// kind. After success the expansion's warnings go to the logger, then every
// missing secret and then every missing variable is reported: per name the
// callback (name, file, 1-based line), then the warning when its
// _NOT_FOUND_WARN flag is set. A callback that raises ends the call with its
// exception; nothing more is reported.
//
// Everything runs with the interpreter lock held: files are read and the
// environment is looked up under it (os.environ writes call putenv under
// it too, so a lookup never meets a half-made change).
#pragma once

#include <optional>
#include <string_view>

#include "directives/directive_load.hpp"
#include "ffi/functions/roads.hpp"
#include "ffi/runtime/py_ref.hpp"

namespace ostrel::ffi {

// Nothing with the Python error set on failure.
std::optional<DirectiveLoad> run_directive_load(const LoadsArgs& args, std::string_view text);

}  // namespace ostrel::ffi
