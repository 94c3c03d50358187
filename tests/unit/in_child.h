#pragma once
// Running a piece of a test in a child process, for limits that must not reach the test itself.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace vo::testing {

// Runs body in a child process and gives its exit code (-1: it did not exit by itself).
inline int exit_code_of_child(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Uses up every file descriptor the process may open: every open then fails with EMFILE.
inline void use_up_descriptors() {
    struct rlimit lim {64, 64};
    ::setrlimit(RLIMIT_NOFILE, &lim);
    while (::open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
    }
}

}  // namespace vo::testing
