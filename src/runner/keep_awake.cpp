#include "runner/keep_awake.h"

#include <signal.h>
#include <unistd.h>

#include "core/shell_log.h"
#include "core/target.h"

namespace vo {

void KeepAwake::set(bool on) {
    if (on_.load() == on) return;
    on_.store(on);
    log_line(paths_, clock_, on ? "giu may thuc (dang chay kich ban)" : "nha giu may thuc");
    auto lock = child_.lock();
    if (!lock) return;
    auto& slot = **lock;
    if (slot) {
        // The child leads its own group, so a helper it started (the pid waiter) goes too.
        if (!slot->collected()) (void)slot->signal_group(SIGKILL);
        (void)slot->wait();
        slot.reset();
    }
    if (!on) return;
    auto argv = target_.keep_awake_command(static_cast<long>(::getpid()));
    if (argv.empty()) return;
    SpawnSpec spec;
    spec.program = argv[0];
    spec.args.assign(argv.begin() + 1, argv.end());
    spec.own_group = true;
    if (auto child = ChildProcess::spawn(spec)) slot = std::move(*child);
}

std::optional<pid_t> KeepAwake::child_pid() {
    auto lock = child_.lock();
    if (!lock || !(**lock)) return std::nullopt;
    return (**lock)->pid();
}

}  // namespace vo
