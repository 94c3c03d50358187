#include "app/update_and_runner.h"

#include <chrono>

#include "app/app.h"
#include "app/update_flow.h"
#include "core/desktop.h"
#include "runner/runner_link.h"
#include "update/updater.h"

namespace vo {

void update_and_runner(App& app) {
    // One updater serves the whole run; none (no manifest address, an unusable key) means no
    // checks at all.
    const auto updater = Updater::build(update_context(app.config, app.target, app.paths, app.clock));
    const Updater* checks = updater ? &*updater : nullptr;
    // The update comes before the launch: a start that installs one restarts from here and
    // never launches the runner of the old version.
    if (startup_update_check(app, checks) == StartupUpdate::Restart) {
        app.state.quitting.store(true);  // the restart's window and exit events pass
        app.desktop.restart();
        return;
    }
    (void)app.runner.launch();  // a failed launch logs itself; the watchdog recovers
    for (;;) {
        app.clock.sleep_for(std::chrono::hours(3));
        if (checks) periodic_update_check(app, *checks);
    }
}

}  // namespace vo
