#include "platform/bubblewrap_trial.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/child_process.h"
#include "core/clock.h"
#include "core/fd_read.h"
#include "core/os_error.h"
#include "core/unique_fd.h"
#include "core/web_sandbox.h"

namespace vo {
namespace {

// bubblewrap is done in a few milliseconds: looked at often, it costs no more than that.
constexpr auto kPollEvery = std::chrono::milliseconds(1);

// How the run ended, when it did not end well; empty for a clean exit.
std::string ending(const std::string& name, int status) {
    if (!WIFEXITED(status)) return name + " ended by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0) return name + " exited with status " + std::to_string(WEXITSTATUS(status));
    return {};
}

}  // namespace

Status try_bubblewrap(const std::filesystem::path& bwrap, Clock& clock, std::chrono::nanoseconds limit) {
    // Its messages go to an unnamed file, so that one that hangs is bounded by the clock and
    // never by a read; close-on-exec, so that children of other threads do not inherit it.
    UniqueFd errors{::memfd_create("vo-bwrap-trial", MFD_CLOEXEC)};
    if (!errors) return err(os_error_text(errno));
    UniqueFd null_fd{::open("/dev/null", O_WRONLY | O_CLOEXEC)};
    SpawnSpec spec{bwrap,
                   {"--unshare-user", "--unshare-pid", "--unshare-net", "--die-with-parent", "--ro-bind", "/", "/",
                    "true"},
                   {},
                   null_fd.get(),
                   errors.get()};
    spec.own_group = true;
    auto child = ChildProcess::spawn(spec);
    if (!child) return err("cannot start " + bwrap.string() + ": " + child.error());

    const std::string name = bwrap.filename().string();
    const auto deadline = clock.now_steady() + limit;
    for (;;) {
        auto exited = child->try_wait();
        if (!exited) return err(exited.error());
        if (*exited) break;
        if (clock.now_steady() >= deadline) {
            (void)child->signal_group(SIGKILL);
            (void)child->wait();
            return err(bubblewrap_failure(read_from_start(errors.get()), name + " did not finish in time"));
        }
        clock.sleep_for(kPollEvery);
    }
    std::string ended = ending(name, *child->wait());
    if (ended.empty()) return {};
    return err(bubblewrap_failure(read_from_start(errors.get()), ended));
}

void BubblewrapTrial::start(Clock& clock) {
    if (running_.valid() || outcome_) return;
    try {
        running_ = std::async(std::launch::async,
                              [&clock] { return try_bubblewrap(kWebKitBubblewrap, clock, kBubblewrapTrialLimit); });
    } catch (const std::system_error&) {
        // No thread to spare: the trial runs when its outcome is asked for.
    }
}

Status BubblewrapTrial::outcome(Clock& clock) {
    if (!outcome_)
        outcome_ = running_.valid() ? running_.get() : try_bubblewrap(kWebKitBubblewrap, clock, kBubblewrapTrialLimit);
    return *outcome_;
}

}  // namespace vo
