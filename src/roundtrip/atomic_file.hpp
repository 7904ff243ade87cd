// Replacing a file atomically: the new bytes go to a fresh temporary file
// beside the target, which is flushed to disk and renamed over the target, so
// that a reader (or a crash) sees either the old file or the new one, never a
// part.
//
// The temporary file is named "<target name>.ostrel-tmp.<pid>.<n>", with n
// from one process-wide 64-bit counter that every attempt advances. It is
// created exclusively; a name that exists already (left behind by an earlier
// run) is skipped for the next n, without limit.
//
// What protects the file stays: when the target exists, the new file takes
// its permission bits (and its owner and group where the process may set
// them), so a 0600 file holding credentials does not come back 0644; when the
// target is a symbolic link, the file it points to is replaced and the link
// stays. A new file gets 0666 less the umask. The file is flushed before the
// rename and its directory after it.
//
// On failure the temporary file is removed and the target is left as it was.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace ostrel {

struct FileWriteError {
    // The system's description and " (os error N)", or a message of
    // roundtrip/file_messages.hpp.
    std::string text;
};

std::expected<void, FileWriteError> write_file_atomic(std::string_view path, std::string_view bytes);

// The same for a path that was canonical when its file was read (an included
// file written back): the file is replaced only where it was read. Its
// directory must still be the one the path names, with no symbolic link on
// the way, and the target itself must not have become a link; otherwise
// nothing is written and the error is ELOOP ("Too many levels of symbolic
// links"), as a walk that follows no link reports. Checked on the open
// directory, whose own path the kernel gives, so a link swapped in between
// the check and the write changes nothing.
std::expected<void, FileWriteError> write_file_atomic_in_place(std::string_view path, std::string_view bytes);

}  // namespace ostrel
