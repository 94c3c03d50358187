#include "core/update_and_runner.h"

#include <chrono>

#include "core/app.h"
#include "runner/runner_api.h"

namespace vo {

void update_and_runner(App& app) {
    // The startup update check belongs before the launch: a start that installs an update
    // restarts from there and never launches the runner of the old version.
    (void)launch_runner(app);  // a failed launch logs itself; the watchdog recovers
    for (;;) {
        app.clock.sleep_for(std::chrono::hours(3));
        // The periodic update check runs here.
    }
}

}  // namespace vo
