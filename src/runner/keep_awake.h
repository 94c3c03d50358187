#pragma once
// Keeping the machine from idle sleep while the runner runs scripts: a system tool run as a
// child that ends by itself with the shell's process, and, where the desktop session decides
// suspend itself, a lock held through that session as well.
#include <atomic>
#include <optional>

#include "core/child_process.h"
#include "core/guarded.h"

namespace vo {

class Clock;
class Paths;
class SessionInhibitor;
class Target;

// Logged when keep-awake goes on, and the reason the desktop session is given for its lock.
inline constexpr const char* kKeepAwakeReason = "giu may thuc (dang chay kich ban)";

// The switch: the state last asked for and the child that holds the machine awake.
class KeepAwake {
public:
    // The target names the tool; the switches are logged to the shell log.
    KeepAwake(const Target& target, const Paths& paths, Clock& clock) : target_(target), paths_(paths), clock_(clock) {}
    // Switches on or off; a request that repeats the state changes nothing. Never fails.
    void set(bool on);
    // The running keep-awake child's pid, if any.
    std::optional<pid_t> child_pid();

    // Holds the session's lock beside the child from the next switch on. Called once, before
    // anything switches.
    void also_hold(SessionInhibitor& session) { session_.store(&session); }
    // The shell is ending: the session's lock goes now (it would otherwise last until the
    // session notices the shell's connection is gone), the child ends by itself with the
    // process, and later requests change nothing. Any thread; never fails.
    void end();

private:
    const Target& target_;
    const Paths& paths_;
    Clock& clock_;
    std::atomic<bool> on_{false};
    std::atomic<bool> ended_{false};
    std::atomic<SessionInhibitor*> session_{nullptr};
    // What keep-awake holds: the child, and whether the session's lock was asked for.
    struct Held {
        std::optional<ChildProcess> child;
        bool session = false;
    };
    Guarded<Held> held_;
};

}  // namespace vo
