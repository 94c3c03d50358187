#pragma once
// Keeping the machine from idle sleep while the runner runs scripts: a system tool run as a
// child that ends by itself with the shell's process.
#include <atomic>
#include <optional>

#include "core/child_process.h"
#include "core/guarded.h"

namespace vo {

class Clock;
class Paths;
class Target;

// The switch: the state last asked for and the child that holds the machine awake.
class KeepAwake {
public:
    // The target names the tool; the switches are logged to the shell log.
    KeepAwake(const Target& target, const Paths& paths, Clock& clock) : target_(target), paths_(paths), clock_(clock) {}
    // Switches on or off; a request that repeats the state changes nothing. Never fails.
    void set(bool on);
    // The running keep-awake child's pid, if any.
    std::optional<pid_t> child_pid();

private:
    const Target& target_;
    const Paths& paths_;
    Clock& clock_;
    std::atomic<bool> on_{false};
    Guarded<std::optional<ChildProcess>> child_;
};

}  // namespace vo
