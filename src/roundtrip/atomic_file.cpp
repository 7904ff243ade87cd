#include "roundtrip/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <utility>

#include "common/descriptor_path.hpp"
#include "common/file_descriptor.hpp"
#include "common/limits.hpp"
#include "common/os_error.hpp"
#include "common/path_bytes.hpp"
#include "roundtrip/file_messages.hpp"

// Without 64-bit file offsets a 32-bit build fails stat with EOVERFLOW on
// large files.
static_assert(sizeof(off_t) == 8, "build with _FILE_OFFSET_BITS=64");

namespace ostrel {

namespace {

std::atomic<std::uint64_t> temp_file_counter{0};

FileWriteError os_failure(int errnum) { return FileWriteError{os_error_text(errnum)}; }

// The file a chain of symbolic links at `path` ends at (`path` itself when it
// is no link, or does not exist).
std::expected<std::string, FileWriteError> follow_links(std::string path) {
    for (int hop = 0;; ++hop) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        if (hop == kMaxLinkHops) return std::unexpected(os_failure(ELOOP));
        std::string target(256, '\0');
        for (;;) {
            ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
            if (n < 0) return std::unexpected(os_failure(errno));
            if (static_cast<std::size_t>(n) < target.size()) {
                target.resize(static_cast<std::size_t>(n));
                break;
            }
            target.resize(target.size() * 2);
        }
        if (target.starts_with('/')) {
            path = std::move(target);
        } else {
            std::optional<FileTarget> split = split_file_target(path);
            path = split ? join_path(split->directory, target) : target;
        }
    }
}

// Closes the descriptor and removes the temporary file (a name in the
// directory `dir`) unless kept.
class TempFile {
public:
    TempFile(int dir, int fd, std::string name) : dir_(dir), fd_(fd), name_(std::move(name)) {}
    TempFile(TempFile&& other) noexcept
        : dir_(other.dir_),
          fd_(std::exchange(other.fd_, -1)),
          name_(std::move(other.name_)),
          renamed_(std::exchange(other.renamed_, true)) {}
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile() {
        close();
        if (!renamed_) ::unlinkat(dir_, name_.c_str(), 0);
    }
    int fd() const noexcept { return fd_; }
    const std::string& name() const noexcept { return name_; }
    void close() noexcept {
        if (fd_ >= 0) ::close(fd_);  // after fsync a close error tells nothing more
        fd_ = -1;
    }
    void renamed() noexcept { renamed_ = true; }

private:
    int dir_;
    int fd_;
    std::string name_;
    bool renamed_ = false;
};

std::expected<TempFile, FileWriteError> create_temp_file(int dir, const std::string& target_name) {
    const std::string prefix = target_name + ".ostrel-tmp." + std::to_string(static_cast<long long>(::getpid())) + ".";
    for (;;) {
        const std::uint64_t n = temp_file_counter.fetch_add(1);
        std::string name = prefix + std::to_string(n);
        int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) return TempFile(dir, fd, std::move(name));
        if (errno == EEXIST || errno == EINTR) continue;
        return std::unexpected(os_failure(errno));
    }
}

std::expected<void, FileWriteError> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_failure(errno));
        }
        if (n == 0) return std::unexpected(FileWriteError{std::string(file_messages::kWriteZero)});
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<void, FileWriteError> sync(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return std::unexpected(os_failure(errno));
    }
    return {};
}

// The new file takes the old one's owner, group and permission bits. The
// owner first: changing it may clear set-id bits, which the mode then puts
// back. An owner the process may not give is left as created.
std::expected<void, FileWriteError> keep_protection(int fd, const struct stat& old) {
    struct stat now;
    if (::fstat(fd, &now) != 0) return std::unexpected(os_failure(errno));
    if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) return std::unexpected(os_failure(errno));
    return {};
}

void sync_directory(int dir) {
    FileDescriptor fd(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() >= 0)
        (void)::fsync(fd.get());  // the file is in place; a directory that cannot be flushed changes nothing
}

// A handle on the directory itself: enough to create, rename and remove
// names in it, without needing to read it.
std::expected<int, FileWriteError> open_directory(const std::string& directory) {
    int fd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(os_failure(errno));
    return fd;
}

// Replaces the entry `name` of the open directory `dir` with a new file
// holding `bytes`. With `refuse_link`, an entry that is a symbolic link is
// left alone and refused as opening it without following would be (ELOOP).
std::expected<void, FileWriteError> replace_in_directory(int dir, const std::string& name, std::string_view bytes,
                                                         bool refuse_link) {
    struct stat old;
    const bool exists = ::fstatat(dir, name.c_str(), &old, refuse_link ? AT_SYMLINK_NOFOLLOW : 0) == 0;
    if (exists && refuse_link && S_ISLNK(old.st_mode)) return std::unexpected(os_failure(ELOOP));

    auto temp = create_temp_file(dir, name);
    if (!temp) return std::unexpected(std::move(temp.error()));
    if (exists && S_ISREG(old.st_mode)) {
        if (auto kept = keep_protection(temp->fd(), old); !kept) return kept;
    }
    if (auto written = write_all(temp->fd(), bytes); !written) return written;
    if (auto synced = sync(temp->fd()); !synced) return synced;
    temp->close();
    if (::renameat(dir, temp->name().c_str(), dir, name.c_str()) != 0) return std::unexpected(os_failure(errno));
    temp->renamed();
    sync_directory(dir);
    return {};
}

}  // namespace

std::expected<void, FileWriteError> write_file_atomic(std::string_view path, std::string_view bytes) {
    if (!split_file_target(path)) return std::unexpected(FileWriteError{std::string(file_messages::kNoFileName)});
    // As a C string a NUL would name a shorter path.
    if (path.find('\0') != std::string_view::npos) return std::unexpected(os_failure(EINVAL));
    auto followed = follow_links(std::string(path));
    if (!followed) return std::unexpected(std::move(followed.error()));
    std::optional<FileTarget> target = split_file_target(*followed);
    if (!target) return std::unexpected(FileWriteError{std::string(file_messages::kNoFileName)});
    auto dir = open_directory(target->directory);
    if (!dir) return std::unexpected(std::move(dir.error()));
    FileDescriptor owner(*dir);
    return replace_in_directory(owner.get(), target->name, bytes, false);
}

std::expected<void, FileWriteError> write_file_atomic_in_place(std::string_view path, std::string_view bytes) {
    std::optional<FileTarget> target = split_file_target(path);
    if (!target) return std::unexpected(FileWriteError{std::string(file_messages::kNoFileName)});
    if (path.find('\0') != std::string_view::npos) return std::unexpected(os_failure(EINVAL));
    auto dir = open_directory(target->directory);
    if (!dir) return std::unexpected(std::move(dir.error()));
    FileDescriptor owner(*dir);
    // The directory that was opened must be the one the path names: a
    // component that has become a symbolic link would move the file
    // elsewhere. Refused as a walk that follows no link would refuse it.
    std::optional<std::string> opened = descriptor_path(owner.get());
    if (!opened || *opened != target->directory) return std::unexpected(os_failure(ELOOP));
    return replace_in_directory(owner.get(), target->name, bytes, true);
}

}  // namespace ostrel
