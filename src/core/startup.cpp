/*
 * Runs the shell's start. setup_hook logs the version line and any migration summary, then builds
 * the main window, returning its error on failure. It restores the window's geometry and adds the
 * tray when the khay setting is on. On a login start it hides or minimizes the window, and it
 * starts the background threads last.
 */
#include "core/startup.h"

#include <algorithm>
#include <thread>

#include "core/app.h"
#include "core/app_menu.h"
#include "core/placement.h"
#include "core/settings.h"
#include "core/tray.h"
#include "platform/shell.h"
#include "platform/target.h"

namespace vo {

std::string startup_line(const ShellConfig& config, const Target& target) {
    return "mo vo " + config.identity.version + " (" + target.os_name() + " " + target.arch_name() + ")";
}

// kLoginArg counts wherever it appears among the arguments.
bool is_login_start(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), kLoginArg) != args.end();
}

Status setup_hook(App& app, const std::string& migration_summary) {
    log_line(app, startup_line(app.config, app.target));
    if (!migration_summary.empty()) log_line(app, migration_summary);
    if (auto built = app.shell.build_main_window(); !built) return built;
    restore_window_geometry(app);
    auto settings = load_settings(app.paths);
    if (settings.khay) create_tray(app);
    if (is_login_start(app.args)) {
        log_line(app, "mo cung may");
        // With a tray the window can be hidden outright; without one it is only minimized, so it
        // stays reachable.
        if (settings.khay)
            app.shell.hide_window(kMainWindow);
        else
            app.shell.minimize_window(kMainWindow);
    }
    start_background_threads(app);
    return {};
}

void start_background_threads(App& app) {
    // The watchdog, the About test hook and the update-and-runner thread start here, in that
    // order, as their bodies land.
    if (auto version = about_test_version(app)) std::thread(about_test_hook, std::ref(app), *version).detach();
}

}  // namespace vo
