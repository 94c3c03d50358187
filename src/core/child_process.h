#pragma once
// A child process started by the shell: spawn with arguments, extra environment and
// redirected output; non-blocking exit checks; signals. Owns the pid until the exit is
// collected or the handle is released.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "core/unique_fd.h"

namespace vo {

// How to start a child.
struct SpawnSpec {
    std::filesystem::path program;
    std::vector<std::string> args;                            // without the program itself
    std::vector<std::pair<std::string, std::string>> extra_env;  // added to the shell's environment
    int stdout_fd = -1;  // -1: inherit
    int stderr_fd = -1;  // -1: inherit
    bool capture_stdout = false;  // read the child's standard output through a pipe
    bool own_group = false;       // the child leads a process group of its own (see signal_group)
};

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&& o) noexcept;
    ChildProcess& operator=(ChildProcess&& o) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Starts a child; the error is the system's error text.
    static Result<ChildProcess> spawn(const SpawnSpec& spec);

    pid_t pid() const { return pid_; }
    // Non-blocking check: true once exited (collected), false while running, error on failure.
    Result<bool> try_wait();
    // True when the exit was already collected.
    bool collected() const { return collected_; }
    // Blocks until the child exits; returns its wait status.
    Result<int> wait();
    // Sends a signal; the error is the system's error text.
    Status signal(int sig);
    // Sends a signal to the child's whole process group (children spawned with own_group), so
    // helpers it started go with it.
    Status signal_group(int sig);
    // Reads the captured standard output to its end (only with capture_stdout).
    std::string read_all_stdout();

private:
    pid_t pid_ = -1;
    bool collected_ = false;
    int status_ = 0;
    UniqueFd stdout_pipe_;
};

}  // namespace vo
