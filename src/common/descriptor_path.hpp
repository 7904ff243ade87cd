// The kernel's own path of an open descriptor (/proc/self/fd/N): where the
// object that was opened lies, whatever the path used to open it names by
// now. Checking it after an open closes the gap between checking a path and
// using it.
#pragma once

#include <optional>
#include <string>

namespace ostrel {

// "/proc/self/fd/N".
std::string proc_fd_path(int fd);

// Nothing when the link cannot be read (no /proc, a closed descriptor).
std::optional<std::string> descriptor_path(int fd);

}  // namespace ostrel
