/*
 * Reads the kernel's link for /proc/self/fd/N with readlink(2), growing the buffer until the whole
 * target fits.
 */
#include "common/descriptor_path.hpp"

#include <unistd.h>

namespace ostrel {

std::string proc_fd_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::optional<std::string> descriptor_path(int fd) {
    std::string link = proc_fd_path(fd);
    std::string buffer(256, '\0');
    for (;;) {
        ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (n < 0) return std::nullopt;
        // readlink cuts a long target short without saying so, so a result that fills the buffer
        // may be cut; only a shorter one is known to be complete.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        if (buffer.size() >= 1024 * 1024) return std::nullopt;
        buffer.resize(buffer.size() * 4);
    }
}

}  // namespace ostrel
