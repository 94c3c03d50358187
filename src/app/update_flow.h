#pragma once
// When the shell updates itself: once at start, before the runner is launched, it installs a
// newer version and restarts into it; while it runs, it only looks every three hours and tells
// the pages, so the center can offer a restart. The updater answers; this drives the windows.
namespace vo {

struct App;
class Updater;

enum class StartupUpdate { Restart, NoRestart };

// The startup update check: asks the manifest twice (15 s, then 600 s limits), shows the
// update window while downloading and installing, and says whether to restart. Every failure
// ends in NoRestart with the main window back. No updater (none could be made): NoRestart.
StartupUpdate startup_update_check(App& app, const Updater* updater);

// The update window's page is gone (its web process died): the failure display runs now, on a
// thread of its own, and the startup update check ends without installing or restarting.
// Only the first call acts (the shared state's startup_update_abandoned).
void abandon_startup_update(App& app);

// One periodic check, without its wait: a newer version found is kept in newer_version and
// announced with cap-nhat-san. Nothing is downloaded.
void periodic_update_check(App& app, const Updater& updater);

}  // namespace vo
