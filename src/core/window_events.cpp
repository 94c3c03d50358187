/*
 * Routes the main window's close request, its destruction and a second launch to geometry saving,
 * exit and showing the main window.
 */
#include "core/window_events.h"

#include "core/app.h"
#include "core/placement.h"
#include "platform/shell.h"

namespace vo {

bool on_main_close_requested(App& app) {
    save_window_geometry(app);
    return true;
}

void on_main_destroyed(App& app) { app.shell.exit(0); }

void on_second_launch(App& app) { show_main_window(app); }

}  // namespace vo
