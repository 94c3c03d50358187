#include "app/tray.h"

#include "app/app.h"
#include "app/close_flow.h"
#include "app/placement.h"
#include "core/desktop.h"

namespace vo {

void create_tray(App& app) {
    if (app.desktop.tray_exists()) return;
    app.desktop.create_tray(kTrayTitle, {{kTrayOpen, "Mở Morvessin"}, {kTrayQuit, "Thoát Morvessin"}});
}

void remove_tray(App& app) { app.desktop.remove_tray(); }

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
