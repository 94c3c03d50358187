#include "app/tray.h"

#include "app/app.h"
#include "app/close_flow.h"
#include "app/placement.h"
#include "core/desktop.h"
#include "core/settings.h"

namespace vo {

void create_tray(App& app) {
    if (app.desktop.tray_exists()) return;
    app.desktop.create_tray(kTrayTitle, {{kTrayOpen, "Mở Morvessin"}, {kTrayQuit, "Thoát Morvessin"}});
}

void remove_tray(App& app) { app.desktop.remove_tray(); }

bool put_main_window_away(App& app) {
    if (app.desktop.tray_host_present()) {
        app.desktop.hide_window(kMainWindow);
        return true;
    }
    app.desktop.minimize_window(kMainWindow);
    return false;
}

std::string tray_host_line(bool present) {
    return present ? "co khay he thong: bam dong se an cua so vao khay"
                   : "khong co khay he thong: bam dong se thu nho cua so";
}

void on_tray_host_changed(App& app, bool present) {
    log_line(app, tray_host_line(present));
    if (present) return;
    // A window the close flow hid on its way out stays hidden: the shell is quitting.
    if (app.state.quitting.load() || app.state.close_question.load() != 0) return;
    if (!load_settings(app.paths).tray_enabled) return;
    if (app.desktop.is_visible(kMainWindow) == false) show_main_window(app);
}

void on_tray_item(App& app, std::string_view id) {
    if (id == kTrayOpen) {
        show_main_window(app);
    } else if (id == kTrayQuit) {
        // Forward first, so that the page that may be asked is in front of the user.
        show_main_window(app);
        if (decide_close(app)) quit_app(app);
    }
}

}  // namespace vo
