#pragma once
// The update-and-runner thread: the runner is launched only after the startup update check
// has ended without a restart, then the thread wakes every 3 hours for the periodic check.
namespace vo {

struct App;

// The thread's body; returns only when the startup update check restarts the application.
void update_and_runner(App& app);

}  // namespace vo
