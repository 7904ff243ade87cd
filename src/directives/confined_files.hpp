// The file-system side of the directives: every call that reaches the system
// for an include, a listing or a secrets file goes through here.
//
// What is opened is checked, not only what was resolved: a path can still
// name something else by the time it is opened (a link swapped in, a link in
// an earlier component that a lexical ".." skipped, a path too long to
// canonicalise). So after opening, the kernel's own path of the descriptor
// (/proc/self/fd/N) must lie inside the include root; a descriptor whose path
// cannot be read counts as outside. Files are opened without following
// through to the object first (O_PATH), checked, and only a regular file is
// then opened for reading: a FIFO or device is never opened, so it can
// neither block the call nor see a side effect.
//
// A path holding a NUL byte never reaches the system: as a C string it would
// silently name a shorter path.
//
// Error texts are the system's description followed by " (os error N)", or a
// fixed text where the cause is not an errno.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/os_error.hpp"

namespace ostrel {

// Why a confined open or read failed.
struct FileFailure {
    bool outside = false;  // what was opened lies outside the root
    std::string text;      // the reader's error text (when not `outside`)
};

// Every link, "." and ".." resolved against the file system; nothing when that
// fails (a missing component, a loop, a NUL byte, ...).
std::optional<std::string> canonicalize_path(std::string_view path);

// The working directory, or nothing when it cannot be read.
std::optional<std::string> current_directory();

// Whether `path` names a directory, following links; false when it cannot be
// examined.
bool is_directory(std::string_view path);

// Whether `path` itself is a symbolic link (a final link is not followed);
// nothing when its status cannot be read.
std::optional<bool> is_symbolic_link(std::string_view path);

// The whole of a regular file inside `root` as UTF-8 text.
std::expected<std::string, FileFailure> read_confined_file(std::string_view path, std::string_view root);

// The entry names of a directory inside `root` ("." and ".." left out, in the
// order the system gives them), and the directory's canonical path. An error
// while reading entries ends the list there, silently; only opening fails.
struct DirectoryEntries {
    std::string canonical;
    std::vector<std::string> names;
};
std::expected<DirectoryEntries, FileFailure> read_confined_directory(std::string_view path, std::string_view root);

}  // namespace ostrel
