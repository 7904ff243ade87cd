/*
 * Wraps the system calls the directives make: path canonicalisation, the working directory, type
 * tests, and confined reading of a whole file or of a directory's entries. A file read first opens
 * an O_PATH handle, checks the handle's kernel path against the root and its type, then reopens
 * that same object through its /proc entry and compares device and inode before reading. The read
 * then fills a growing buffer capped at kMaxTextBytes and requires valid UTF-8. A directory is
 * opened with O_DIRECTORY, checked the same way and read through a DIR stream. Failures come back
 * as a FileFailure carrying either the outside flag or an error text.
 */
#include "directives/confined_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "common/descriptor_path.hpp"
#include "common/file_descriptor.hpp"
#include "common/limits.hpp"
#include "directives/messages.hpp"
#include "common/path_bytes.hpp"
#include "directives/utf8_text.hpp"

// Without 64-bit file offsets a 32-bit build fails stat and readdir with
// EOVERFLOW on large files and on file systems with 64-bit inode numbers.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

namespace ostrel {
namespace {

namespace msg = directive_messages;

// `path` as a C string, or nothing when it holds a NUL byte.
std::optional<std::string> c_path(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(path);
}

bool descriptor_inside(int fd, std::string_view root) {
    std::optional<std::string> path = descriptor_path(fd);
    return path && path_starts_with(*path, root);
}

// An ordinary failure keeps `outside` false; only outside_failure sets it, and then with no text.
FileFailure failure(std::string text) { return FileFailure{false, std::move(text)}; }
FileFailure errno_failure(int errnum) { return failure(os_error_text(errnum)); }
FileFailure outside_failure() { return FileFailure{true, {}}; }

}  // namespace

std::optional<std::string> canonicalize_path(std::string_view path) {
    std::optional<std::string> c = c_path(path);
    if (!c) return std::nullopt;
    // With a null buffer realpath allocates the result itself; the unique_ptr hands it back to
    // free on every path out.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(c->c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

std::optional<std::string> current_directory() {
    // Starts at 256 bytes and grows fourfold on ERANGE: 256, 1024, 4096 and so on up to 1 MiB,
    // after which a further ERANGE gives nothing.
    std::string buffer(256, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            // getcwd wrote a NUL-terminated string into the larger buffer; strlen trims it to the
            // real length.
            buffer.resize(std::strlen(buffer.c_str()));
            // Linux prefixes "(unreachable)" when the directory is outside
            // the process's root: not a usable path.
            if (buffer.empty() || buffer.front() != '/') return std::nullopt;
            return buffer;
        }
        // Any error other than ERANGE, such as a working directory that has been removed, gives
        // nothing at once.
        if (errno != ERANGE || buffer.size() >= 1024 * 1024) return std::nullopt;
        buffer.resize(buffer.size() * 4);
    }
}

bool is_directory(std::string_view path) {
    std::optional<std::string> c = c_path(path);
    struct stat st;
    return c && ::stat(c->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<bool> is_symbolic_link(std::string_view path) {
    std::optional<std::string> c = c_path(path);
    struct stat st;
    if (!c || ::lstat(c->c_str(), &st) != 0) return std::nullopt;
    return S_ISLNK(st.st_mode);
}

std::expected<std::string, FileFailure> read_confined_file(std::string_view path, std::string_view root) {
    std::optional<std::string> c = c_path(path);
    if (!c) return std::unexpected(failure(std::string(msg::kReaderNulInPath)));

    // A handle on the object itself, not yet opened for reading.
    FileDescriptor handle(::open(c->c_str(), O_PATH | O_CLOEXEC));
    // The confinement check runs before the type check, so a path outside the root reports only
    // `outside`, whatever it names.
    if (handle.get() < 0) return std::unexpected(errno_failure(errno));
    if (!descriptor_inside(handle.get(), root)) return std::unexpected(outside_failure());
    struct stat st;
    if (::fstat(handle.get(), &st) != 0) return std::unexpected(errno_failure(errno));
    // What reading a directory reports.
    if (S_ISDIR(st.st_mode)) return std::unexpected(errno_failure(EISDIR));
    // FIFOs, devices and sockets stop here, before any open for reading.
    if (!S_ISREG(st.st_mode)) return std::unexpected(failure(std::string(msg::kReaderNotRegular)));

    // Opening the descriptor's own /proc entry opens that very file, whatever
    // the path names by now.
    FileDescriptor file(::open(proc_fd_path(handle.get()).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) return std::unexpected(errno_failure(errno));
    struct stat opened;
    if (::fstat(file.get(), &opened) != 0) return std::unexpected(errno_failure(errno));
    // If the reopened object is not the one checked (another device or inode), it is refused as
    // not regular.
    if (opened.st_dev != st.st_dev || opened.st_ino != st.st_ino || !S_ISREG(opened.st_mode)) {
        return std::unexpected(failure(std::string(msg::kReaderNotRegular)));
    }
    // A file whose size already reaches the cap is refused before any buffer is allocated.
    if (static_cast<std::uint64_t>(opened.st_size) >= kMaxTextBytes) return std::unexpected(errno_failure(EFBIG));

    std::string text;
    // One spare byte lets the read that returns 0 happen without growing: a 10-byte file gets an
    // 11-byte buffer, reads 10, then reads 0 and stops with used = 10.
    text.resize(static_cast<std::size_t>(opened.st_size) + 1);
    std::size_t used = 0;
    for (;;) {
        if (used == text.size()) {
            if (text.size() >= kMaxTextBytes) return std::unexpected(errno_failure(EFBIG));
            // Growth covers a file that got longer since fstat: an 11-byte buffer that fills grows
            // to 11 * 2 + 4096 = 4118, never past kMaxTextBytes. A buffer that fills at the cap
            // fails with EFBIG.
            std::uint64_t grown = static_cast<std::uint64_t>(text.size()) * 2 + 4096;
            text.resize(static_cast<std::size_t>(grown < kMaxTextBytes ? grown : kMaxTextBytes));
        }
        ssize_t n = ::read(file.get(), text.data() + used, text.size() - used);
        if (n < 0) {
            // An interrupted read is retried; `used` is unchanged.
            if (errno == EINTR) continue;
            return std::unexpected(errno_failure(errno));
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    // Drops the unused tail of the buffer.
    text.resize(used);
    if (!is_valid_utf8(text)) return std::unexpected(failure(std::string(msg::kReaderNotUtf8)));
    return text;
}

std::expected<DirectoryEntries, FileFailure> read_confined_directory(std::string_view path, std::string_view root) {
    std::optional<std::string> c = c_path(path);
    if (!c) return std::unexpected(failure(std::string(msg::kReaderNulInPath)));
    // O_DIRECTORY refuses anything else before it is opened.
    FileDescriptor fd(::open(c->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return std::unexpected(errno_failure(errno));
    std::optional<std::string> canonical = descriptor_path(fd.get());
    // A directory whose own path cannot be read counts as outside the root.
    if (!canonical || !path_starts_with(*canonical, root)) return std::unexpected(outside_failure());

    DIR* dir = ::fdopendir(fd.get());
    if (dir == nullptr) return std::unexpected(errno_failure(errno));
    // On success fdopendir owns the descriptor and closedir will close it, so FileDescriptor must
    // let go of it to avoid a second close. On failure it is still owned and is closed as usual.
    fd.release();
    struct CloseDir {
        void operator()(DIR* d) const noexcept { ::closedir(d); }
    };
    std::unique_ptr<DIR, CloseDir> owner(dir);
    DirectoryEntries entries;
    entries.canonical = std::move(*canonical);
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) break;  // the end, or an error: keep what was read
        std::string_view name = entry->d_name;
        // The "." and ".." entries are dropped, so no walk ever reads the same or the parent
        // directory through them.
        if (name == "." || name == "..") continue;
        entries.names.emplace_back(name);
    }
    return entries;
}

}  // namespace ostrel
