/*
 * Brings the shell up once its event loop runs: setup_hook logs the start, builds and places the
 * main window, creates the tray when the settings enable it, handles a login start, then hands off
 * to background threads. The watchdog thread watches the runner, an about-test thread runs only
 * when about_test_version yields a version, and the update-and-runner thread does the startup
 * update check before the runner is launched.
 */
#include "app/startup.h"

#include <algorithm>

#include "app/app.h"
#include "app/app_menu.h"
#include "app/desktop_facts.h"
#include "app/placement.h"
#include "app/tray.h"
#include "app/update_and_runner.h"
#include "core/desktop.h"
#include "core/settings.h"
#include "core/target.h"
#include "runner/runner_link.h"

namespace vo {

std::string startup_line(const ShellConfig& config, const Target& target) {
    return "mo vo " + config.identity.version + " (" + target.os_name() + " " + target.arch_name() + ")";
}

bool is_login_start(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), kLoginArg) != args.end();
}

std::string executable_path(const Target& target, const std::vector<std::string>& args) {
    auto exe = target.executable_path();
    // args.at(0) throws std::out_of_range when the system gives no path and args is empty.
    return exe ? exe->string() : args.at(0);
}

Status setup_hook(App& app, const std::vector<std::string>& start_notes) {
    log_line(app, startup_line(app.config, app.target));
    for (const auto& note : start_notes)
        if (!note.empty()) log_line(app, note);
    // A failed build returns before the settings are read, so no tray or background thread is
    // started.
    if (auto built = app.desktop.build_main_window(); !built) return built;
    log_line(app, desktop_facts_line(app.env, app.desktop.tray_host_present(), app.desktop.look()));
    const ShellSettings settings = load_settings(app.paths);
    restore_window_geometry(app, settings);
    if (settings.tray_enabled) {
        create_tray(app);
        log_line(app, tray_host_line(app.desktop.tray_host_present()));
    }
    if (is_login_start(app.args)) {
        log_line(app, "mo cung may");
        if (settings.tray_enabled)
            put_main_window_away(app);
        else
            app.desktop.minimize_window(kMainWindow);
    }
    start_background_threads(app);
    return {};
}

void start_background_threads(App& app) {
    app.desktop.start_thread("watchdog", [&app] { app.runner.watch(); });
    if (auto version = about_test_version(app))
        app.desktop.start_thread("about-test-hook", [&app, v = *version] { about_test_hook(app, v); });
    app.desktop.start_thread("update-and-runner", [&app] { update_and_runner(app); });
}

}  // namespace vo
