#include "app/window_events.h"

#include "app/app.h"
#include "app/close_flow.h"
#include "app/notifications.h"
#include "app/placement.h"
#include "app/tray.h"
#include "core/desktop.h"
#include "core/settings.h"
#include "runner/runner_link.h"

namespace vo {

bool on_main_close_requested(App& app) {
    // One read of the file serves the whole click: the switch, the placement and the notice.
    const SettingsLoad loaded = read_settings(app.paths);
    const ShellSettings& settings = loaded.settings;
    if (settings.tray_enabled && !app.state.quitting.load()) {
        save_window_geometry(app, loaded);
        // Once per process, marked before sending: a notice that the settings or the spacing
        // skip is not retried. A window only minimised went to no tray: nothing to tell.
        if (put_main_window_away(app) && !app.state.tray_notice_sent.exchange(true))
            send_notification(app, settings, kTrayNoticeTitle, kTrayNoticeBody);
        return false;
    }
    save_window_geometry(app, loaded);
    return decide_close(app);
}

void on_main_destroyed(App& app) {
    stop_runner_for_exit(app);
    app.desktop.exit(0);
}

bool on_exit_requested(App& app) { return decide_close(app); }

void on_app_exit(App& app) { stop_runner_for_exit(app); }

void on_reopen(App& app) { show_main_window(app); }

void on_second_launch(App& app) { show_main_window(app); }

}  // namespace vo
