#include "core/bounded_tool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "core/child_process.h"
#include "core/clock.h"
#include "core/fd_read.h"
#include "core/os_error.h"
#include "core/unique_fd.h"

namespace vo {
namespace {

// How often a running tool is looked at.
constexpr auto kPollEvery = std::chrono::milliseconds(20);

}  // namespace

Result<std::string> run_bounded_tool(const std::filesystem::path& program, const std::vector<std::string>& args,
                                     Clock& clock, std::chrono::nanoseconds limit) {
    // Close-on-exec, so that children other threads start meanwhile do not inherit it.
    UniqueFd out{::memfd_create("vo-tool-output", MFD_CLOEXEC)};
    if (!out) return err(os_error_text(errno));
    UniqueFd null_fd{::open("/dev/null", O_WRONLY | O_CLOEXEC)};
    SpawnSpec spec{program, args, {}, out.get(), null_fd.get()};
    // A group of its own: a script's helpers go with it when it has to be killed.
    spec.own_group = true;
    auto child = ChildProcess::spawn(spec);
    if (!child) return err(child.error());

    const auto deadline = clock.now_steady() + limit;
    for (;;) {
        auto exited = child->try_wait();
        if (!exited) return err(exited.error());
        if (*exited) break;
        if (clock.now_steady() >= deadline) {
            (void)child->signal_group(SIGKILL);
            (void)child->wait();
            return err(program.filename().string() + " did not finish in time");
        }
        clock.sleep_for(kPollEvery);
    }
    int status = *child->wait();
    if (!WIFEXITED(status))
        return err(program.filename().string() + " ended by signal " + std::to_string(WTERMSIG(status)));
    if (WEXITSTATUS(status) != 0)
        return err(program.filename().string() + " exited with status " + std::to_string(WEXITSTATUS(status)));
    return read_from_start(out.get());
}

}  // namespace vo
