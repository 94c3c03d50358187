/*
 * Saves and restores the main window's placement through the settings file, and restores it only
 * when its test point falls on a connected monitor (monitor_for). show_main_window posts its
 * window calls to the UI thread.
 */
#include "core/placement.h"

#include "core/app.h"

namespace vo {

std::optional<Monitor> monitor_for(const WindowGeometry& g, const std::vector<Monitor>& monitors) {
    // Signed 32-bit arithmetic with wrap-around, the width read as signed and halved toward zero.
    auto wrap_add = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    };
    // Example: x=100 and rong=1280 give tx=740. A rong above INT32_MAX reads as negative.
    int32_t tx = wrap_add(g.x, static_cast<int32_t>(g.rong) / 2);
    int32_t ty = wrap_add(g.y, 40);
    for (const auto& m : monitors) {
        // These are in 64 bits so that x plus width cannot overflow. The right and bottom edges
        // are exclusive.
        int64_t right = int64_t{m.x} + m.width, bottom = int64_t{m.y} + m.height;
        if (m.x <= tx && tx < right && m.y <= ty && ty < bottom) return m;
    }
    return std::nullopt;
}

void restore_window_geometry(App& app) {
    auto s = load_settings(app.paths);
    if (!s.cua_so) return;
    auto monitors = app.shell.monitors();
    if (!monitors) return;
    if (!monitor_for(*s.cua_so, *monitors)) return;
    const auto& g = *s.cua_so;
    app.shell.set_inner_size(kMainWindow, Size{g.rong, g.cao});
    app.shell.set_outer_position(kMainWindow, Point{g.x, g.y});
    if (g.phong_to) app.shell.maximize_window(kMainWindow);
}

void save_window_geometry(App& app) {
    if (!app.shell.has_window(kMainWindow)) return;
    // An unknown state counts as not maximized, so the placement is still stored.
    bool maximized = app.shell.is_maximized(kMainWindow).value_or(false);
    auto pos = app.shell.outer_position(kMainWindow);
    auto size = app.shell.inner_size(kMainWindow);
    if (!pos || !size) return;
    if (app.shell.is_minimized(kMainWindow).value_or(false)) return;
    // The smallest size that gets stored is 200 by 200.
    if (size->width <= 199 || size->height <= 199) return;
    WindowGeometry now{pos->x, pos->y, size->width, size->height, maximized};
    auto s = load_settings(app.paths);
    // Equality includes the maximized flag, and an unchanged placement causes no write.
    if (s.cua_so && *s.cua_so == now) return;
    s.cua_so = now;
    (void)save_settings(app.paths, app.clock, s);
}

void show_main_window(App& app) {
    // Callers include worker threads; each request is carried to the UI thread.
    run_on_ui(app.shell, [&app] {
        if (!app.shell.has_window(kMainWindow)) return;
        app.shell.unminimize_window(kMainWindow);
        app.shell.show_window(kMainWindow);
        app.shell.focus_window(kMainWindow);
    });
}

}  // namespace vo
