// Scratch directory trees for the directive tests, and running a check in a
// child process (to survive a hang, or to drop root for permission checks).
#pragma once

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace ostrel::testing {

class TempTree {
public:
    TempTree() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/ostrel-directives-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        char* real = ::realpath(pattern.c_str(), nullptr);
        root_ = real;
        std::free(real);
        // Readable by an unprivileged child too.
        ::chmod(root_.c_str(), 0755);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;
    ~TempTree() {
        ::nftw(
            root_.c_str(),
            [](const char* path, const struct stat*, int, struct FTW*) {
                ::chmod(path, 0755);  // may fail for links; removal still works
                ::remove(path);
                return 0;
            },
            64, FTW_DEPTH | FTW_PHYS);
    }

    const std::string& root() const { return root_; }
    std::string path(std::string_view rel) const { return rel.empty() ? root_ : root_ + "/" + std::string(rel); }

    void dir(std::string_view rel) const { check(::mkdir(path(rel).c_str(), 0755), rel); }
    void file(std::string_view rel, std::string_view content) const {
        std::FILE* f = std::fopen(path(rel).c_str(), "wb");
        if (f == nullptr) throw std::runtime_error("cannot create " + std::string(rel));
        std::fwrite(content.data(), 1, content.size(), f);
        std::fclose(f);
    }
    void link(std::string_view target, std::string_view rel) const {
        check(::symlink(std::string(target).c_str(), path(rel).c_str()), rel);
    }
    void fifo(std::string_view rel) const { check(::mkfifo(path(rel).c_str(), 0644), rel); }
    void chmod(std::string_view rel, mode_t mode) const { check(::chmod(path(rel).c_str(), mode), rel); }

private:
    static void check(int rc, std::string_view rel) {
        if (rc != 0) throw std::runtime_error("cannot create " + std::string(rel));
    }
    std::string root_;
};

inline bool running_as_root() { return ::geteuid() == 0; }

// Runs `body` in a forked child and returns its exit status: the value
// `body` returned, or -1 when it crashed or was still running after
// `timeout_seconds` (then it is killed). The bound only turns a hang into a
// failure; it measures nothing.
inline int run_in_child(const std::function<int()>& body, int timeout_seconds = 60) {
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int code = 1;
        try {
            code = body();
        } catch (...) {
            code = 2;
        }
        std::fflush(nullptr);
        ::_exit(code);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    int status = 0;
    for (;;) {
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `body` in a child as an unprivileged user (nobody when the tests run
// as root), so that permission bits apply.
inline int run_unprivileged(const std::function<int()>& body) {
    return run_in_child([&] {
        if (running_as_root()) {
            ::setgroups(0, nullptr);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 3;
        }
        return body();
    });
}

}  // namespace ostrel::testing
