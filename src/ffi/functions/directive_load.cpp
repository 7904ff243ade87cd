/*
 * Builds directive options from the call's option word and arguments, expands the directives, and
 * on success logs the expansion's warnings before reporting missing names. report_missing handles
 * one kind of name per call, and it runs for secrets before environment variables. Each failure
 * returns nullopt and leaves a Python exception set, whether it comes from the expansion or from a
 * callback.
 */
#include "ffi/functions/directive_load.hpp"

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/fill_message.hpp"
#include "ffi/directive_errors.hpp"
#include "ffi/errors.hpp"
#include "ffi/messages.hpp"

namespace ostrel::ffi {

namespace {

// Each missing name of one kind: the callback, then the warning. False with
// the callback's exception set.
bool report_missing(std::span<const MissingName> names, PyObject* callback, bool warn, const char* warning) {
    for (const MissingName& missing : names) {
        const std::string line = std::to_string(static_cast<unsigned long long>(missing.line) + 1);
        if (callback) {
            PyRef name = text_to_str(missing.name);
            // Each conversion runs only if the one before it succeeded, so the single null check
            // on `number` covers all three failures, with that failure's exception set.
            PyRef file = name ? text_to_str(missing.file) : PyRef();
            PyRef number =
                file ? PyRef::steal(PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(missing.line) + 1))
                     : PyRef();
            if (!number) return false;
            PyRef result =
                PyRef::steal(PyObject_CallFunctionObjArgs(callback, name.get(), file.get(), number.get(), nullptr));
            if (!result) return false;
        }
        if (warn) log_warning(fill_message(warning, {missing.name, missing.file, line}));
    }
    return true;
}

}  // namespace


std::optional<DirectiveLoad> run_directive_load(const LoadsArgs& args, std::string_view text) {
    const OptionWord option = args.option;
    DirectiveOptions options;
    options.include_dir = args.include_dir;
    options.root_path = args.root_path;
    options.includes = (option & OPT_INCLUDES) != 0;
    options.secrets = (option & OPT_SECRETS) != 0;
    options.env_var = (option & OPT_ENV_VAR) != 0;
    options.dir_recursive = (option & OPT_INCLUDE_DIR_RECURSIVE) != 0;
    const bool secret_warn = (option & OPT_SECRET_NOT_FOUND_WARN) != 0;
    const bool env_warn = (option & OPT_ENV_VAR_NOT_FOUND_WARN) != 0;
    // Either a callback or the warning flag makes missing secrets lenient, so they are collected
    // rather than failing the expansion.
    options.secret_lenient = args.on_missing_secret || secret_warn;
    options.env_lenient = args.on_missing_env_var || env_warn;
    // The process environment, read with the lock held (so no os.environ
    // change comes in between) in one pass at the first `!env_var`.
    options.read_env = environment_snapshot_reader();

    auto loaded = load_with_directives(text, std::move(options));
    if (!loaded) {
        raise_directive_error(loaded.error());
        return std::nullopt;
    }
    log_warnings(loaded->warnings);
    // Short-circuit order: if a secret callback raises, no environment variable is reported.
    if (!report_missing(loaded->missing_secrets, args.on_missing_secret, secret_warn, messages::kMissingSecret) ||
        !report_missing(loaded->missing_env_vars, args.on_missing_env_var, env_warn, messages::kMissingEnvVar)) {
        return std::nullopt;
    }
    return std::move(*loaded);
}

}  // namespace ostrel::ffi
