#include "runner/keep_awake.h"

#include <signal.h>
#include <unistd.h>

#include "core/shell_log.h"
#include "core/target.h"
#include "runner/session_inhibitor.h"

namespace vo {

void KeepAwake::set(bool on) {
    if (ended_.load()) return;
    if (on_.load() == on) return;
    on_.store(on);
    log_line(paths_, clock_, on ? kKeepAwakeReason : "nha giu may thuc");
    auto lock = held_.lock();
    if (!lock) return;
    // Read again under the lock that end() takes after marking the end: a switch that gets here
    // after end() took the lock neither takes nor gives back anything more.
    if (ended_.load()) return;
    Held& held = **lock;
    if (held.child) {
        // The child leads its own group, so a helper it started (the pid waiter) goes too.
        if (!held.child->collected()) (void)held.child->signal_group(SIGKILL);
        (void)held.child->wait();
        held.child.reset();
    }
    SessionInhibitor* session = session_.load();
    if (held.session && session) session->release();
    held.session = false;
    if (!on) return;
    // The child first: it holds logind's lock whether or not a desktop session answers.
    auto argv = target_.keep_awake_command(static_cast<long>(::getpid()));
    if (!argv.empty()) {
        SpawnSpec spec;
        spec.program = argv[0];
        spec.args.assign(argv.begin() + 1, argv.end());
        spec.own_group = true;
        if (auto child = ChildProcess::spawn(spec)) held.child = std::move(*child);
    }
    if (session) {
        session->hold(kKeepAwakeReason);
        held.session = true;
    }
}

void KeepAwake::end() {
    if (ended_.exchange(true)) return;
    auto lock = held_.lock();
    if (!lock) return;
    Held& held = **lock;
    if (held.session)
        if (SessionInhibitor* session = session_.load()) session->release();
    held.session = false;
}

std::optional<pid_t> KeepAwake::child_pid() {
    auto lock = held_.lock();
    if (!lock || !(**lock).child) return std::nullopt;
    return (**lock).child->pid();
}

}  // namespace vo
