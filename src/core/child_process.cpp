/*
 * Starts children with posix_spawn and tracks each by pid until its wait status is collected.
 * spawn builds the environment and argument vectors, an optional close-on-exec pipe for standard
 * output, redirections and default signal state. try_wait and wait collect the status once and
 * cache it in collected_ and status_; after that, signal and signal_group refuse instead of
 * sending to a pid that may belong to another process. read_all_stdout drains and closes the pipe.
 */
#include "core/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "core/env.h"
#include "core/fd_read.h"
#include "core/os_error.h"

namespace vo {

// The moved-from handle gets pid -1, so its methods report "no process" instead of acting on the
// same child.
ChildProcess::ChildProcess(ChildProcess&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      collected_(o.collected_),
      status_(o.status_),
      stdout_pipe_(std::move(o.stdout_pipe_)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& o) noexcept {
    // Assigning over a handle drops the previous child without waiting, as the destructor does.
    if (this != &o) {
        pid_ = std::exchange(o.pid_, -1);
        collected_ = o.collected_;
        status_ = o.status_;
        stdout_pipe_ = std::move(o.stdout_pipe_);
    }
    return *this;
}

// Dropping a handle neither kills nor waits: the child lives on, as a released handle does.
ChildProcess::~ChildProcess() = default;

Result<ChildProcess> ChildProcess::spawn(const SpawnSpec& spec) {
    // Map assignment lets extra variables override inherited ones of the same name; for a repeated
    // name in extra_env the last pair wins.
    std::map<std::string, std::string> env = Env::for_children().all();
    for (const auto& [k, v] : spec.extra_env) env[k] = v;
    std::vector<std::string> env_strings;
    env_strings.reserve(env.size());
    for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp;
    // Pointers are taken only after env_strings is complete, because growing the vector could move
    // short strings' buffers.
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::string program = spec.program.string();
    // argv[0] is the program path as given.
    std::vector<std::string> argv_strings{program};
    argv_strings.insert(argv_strings.end(), spec.args.begin(), spec.args.end());
    std::vector<char*> argv;
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int pipe_fds[2] = {-1, -1};
    // Both ends are close-on-exec; the dup2 onto descriptor 1 in the child gives a copy without
    // that flag.
    if (spec.capture_stdout && ::pipe2(pipe_fds, O_CLOEXEC) != 0) return err(os_error_text(errno));
    UniqueFd read_end{pipe_fds[0]}, write_end{pipe_fds[1]};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // capture_stdout takes precedence over stdout_fd when both are set.
    if (spec.capture_stdout) posix_spawn_file_actions_adddup2(&actions, write_end.get(), 1);
    else if (spec.stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, spec.stdout_fd, 1);
    if (spec.stderr_fd >= 0) posix_spawn_file_actions_adddup2(&actions, spec.stderr_fd, 2);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // GLib blocks or ignores some signals in the UI process; the child starts with defaults.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (spec.own_group) {
        // Group 0 makes the child's own pid the group id, which signal_group relies on when it
        // calls kill with the negated pid.
        posix_spawnattr_setpgroup(&attr, 0);
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    posix_spawnattr_setflags(&attr, flags);

    pid_t pid = -1;
    // posix_spawn takes program as a path without a PATH search and returns its error number
    // instead of setting errno.
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The child holds its own copy of the writing end: the reader sees the end of the output
    // only once every copy is closed.
    write_end.reset();
    // On failure the read end closes as read_end leaves scope.
    if (rc != 0) return err(os_error_text(rc));
    ChildProcess c;
    c.pid_ = pid;
    c.stdout_pipe_ = std::move(read_end);
    return c;
}

Result<bool> ChildProcess::try_wait() {
    // A reaped pid cannot be waited for again, so the cached answer is returned.
    if (collected_) return true;
    if (pid_ <= 0) return err("no process");
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        collected_ = true;
        status_ = status;
        return true;
    }
    // With WNOHANG, 0 means the child is still running.
    if (r == 0) return false;
    return err(os_error_text(errno));
}

Result<int> ChildProcess::wait() {
    if (collected_) return status_;
    if (pid_ <= 0) return err("no process");
    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(pid_, &status, 0);
        if (r == pid_) break;
        // Only an interrupted wait is retried; any other error leaves the child uncollected.
        if (r < 0 && errno == EINTR) continue;
        return err(os_error_text(errno));
    }
    collected_ = true;
    status_ = status;
    return status;
}

Status ChildProcess::signal(int sig) {
    if (pid_ <= 0 || collected_) return err("no process");
    if (::kill(pid_, sig) != 0) return err(os_error_text(errno));
    return {};
}

Status ChildProcess::signal_group(int sig) {
    if (pid_ <= 0 || collected_) return err("no process");
    if (::kill(-pid_, sig) != 0) return err(os_error_text(errno));
    return {};
}

std::string ChildProcess::read_all_stdout() {
    // Without a pipe, or on a second call after the pipe was closed, the result is empty.
    if (!stdout_pipe_) return {};
    auto out = read_to_end(stdout_pipe_.get());
    stdout_pipe_.reset();
    // A read error also yields an empty string, indistinguishable from no output.
    return out ? std::move(*out) : std::string();
}

}  // namespace vo
