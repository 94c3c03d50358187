#include "app/update_and_runner.h"

#include <chrono>

#include "core/app.h"
#include "core/desktop.h"
#include "runner/runner_api.h"
#include "update/update_flow.h"

namespace vo {

void update_and_runner(App& app) {
    // The update comes before the launch: a start that installs one restarts from here and
    // never launches the runner of the old version.
    if (startup_update_check(app) == StartupUpdate::Restart) {
        app.state.quitting.store(true);  // the restart's window and exit events pass
        app.desktop.restart();
        return;
    }
    (void)launch_runner(app);  // a failed launch logs itself; the watchdog recovers
    for (;;) {
        app.clock.sleep_for(std::chrono::hours(3));
        periodic_update_check(app);
    }
}

}  // namespace vo
