/*
 * Starts the next instance after an update and watches whether it comes up. spawn forks and execs
 * argv with the children's environment, and reports an exec failure through a close-on-exec pipe.
 * came_up polls every 100 ms until the pending-update file is gone, the child exits, or the bound
 * passes. start_next_instance reads the record before spawning. Without a record it only starts
 * the process. Otherwise, if the new version fails to exec or to clear the record in time, it
 * rolls back, logs the outcome and starts argv again.
 */
#include "update/restart_watch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "core/env.h"
#include "core/os_error.h"
#include "core/unique_fd.h"
#include "update/pending_update.h"

namespace vo {
namespace {

namespace fs = std::filesystem;

// Forks and execs; the exec's failure comes back through a pipe closed by a successful exec.
Result<pid_t> spawn(const std::vector<std::string>& argv) {
    // execve does not search PATH, so argv[0] must be a path.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The next instance decides its own renderer switches: it gets the user's environment.
    const Env env = Env::for_children();
    // All strings are built before fork, because allocating in the child is not async-signal-safe.
    std::vector<std::string> env_strings;
    for (const auto& [k, v] : env.all()) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    int pipe_fds[2];
    // O_CLOEXEC lets a successful exec close the write end, so the parent's read sees end-of-file.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return err(os_error_text(errno));
    UniqueFd read_end{pipe_fds[0]}, write_end{pipe_fds[1]};
    pid_t pid = ::fork();
    if (pid < 0) return err(os_error_text(errno));
    if (pid == 0) {
        // Only async-signal-safe calls here: the parent has other threads.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::close_range(3, ~0u, CLOSE_RANGE_CLOEXEC);
        ::execve(args[0], args.data(), envp.data());
        int e = errno;
        (void)!::write(write_end.get(), &e, sizeof e);
        ::_exit(127);
    }
    // The parent must drop its write end, or the read would never see end-of-file.
    write_end.reset();
    int exec_errno = 0;
    ssize_t n;
    do n = ::read(read_end.get(), &exec_errno, sizeof exec_errno);
    while (n < 0 && errno == EINTR);
    // A full errno means exec failed, and the child, which exits with 127, is reaped. A read of 0
    // bytes means exec succeeded.
    if (n == static_cast<ssize_t>(sizeof exec_errno)) {
        ::waitpid(pid, nullptr, 0);
        return err(os_error_text(exec_errno));
    }
    return pid;
}

// True once the new process has taken the pending state away; false when it ended first or the
// bound passed (it is then stopped).
bool came_up(pid_t pid, const fs::path& pending_file, std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    std::error_code ec;
    for (;;) {
        // The record is gone, so the new process has settled it.
        if (!fs::exists(pending_file, ec)) return true;
        int status;
        // The child ended; the file is checked again because the child may have removed it just
        // before exiting.
        if (::waitpid(pid, &status, WNOHANG) == pid) return !fs::exists(pending_file, ec);
        // Out of time: the child is killed and reaped, and a record removed in that last moment
        // still counts as success.
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return !fs::exists(pending_file, ec);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

}  // namespace

Status start_next_instance(const std::vector<std::string>& argv, const fs::path& pending_file,
                           std::chrono::milliseconds bound, const std::function<void(const std::string&)>& log) {
    std::error_code ec;
    // The record is read before spawning, because the new process may remove it at once.
    const auto pending = read_pending_update(pending_file);
    auto started = spawn(argv);
    if (!pending) {
        if (!started) return err(started.error());
        return {};
    }
    if (started && came_up(*started, pending_file, bound)) return {};

    std::string why = started ? "khong mo duoc" : "khong chay duoc: " + started.error();
    // If the rollback fails, the old version is not started.
    if (auto back = roll_back_pending_update(pending_file); !back) {
        log("ban " + pending->version + " " + why + " - khong tra lai duoc ban " + pending->previous + ": " +
            back.error());
        return err(back.error());
    }
    log("ban " + pending->version + " " + why + " - tra lai ban " + pending->previous);
    // The same argv is started again once the old bundle is back in place.
    auto old = spawn(argv);
    if (!old) return err(old.error());
    return {};
}

}  // namespace vo
