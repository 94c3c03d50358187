#pragma once
// Keeping the machine from idle sleep while the runner runs scripts: a system tool run as a
// child that ends by itself with the shell's process.
#include <atomic>
#include <optional>

#include "core/child_process.h"
#include "core/guarded.h"

namespace vo {

struct App;

// The switch: the state last asked for and the child that holds the machine awake.
class KeepAwake {
public:
    // Switches on or off; a request that repeats the state changes nothing. Never fails.
    void set(App& app, bool on);
    // The running keep-awake child's pid, if any.
    std::optional<pid_t> child_pid();

private:
    std::atomic<bool> on_{false};
    Guarded<std::optional<ChildProcess>> child_;
};

// The process-wide switch the watchdog drives.
KeepAwake& process_keep_awake();

// Switches the process-wide keep-awake.
void set_keep_awake(App& app, bool on);

}  // namespace vo
