#include "app/placement.h"

#include "app/app.h"

namespace vo {

std::optional<Monitor> monitor_for(const WindowGeometry& g, const std::vector<Monitor>& monitors) {
    // Signed 32-bit arithmetic with wrap-around, the width read as signed and halved toward zero.
    auto wrap_add = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    };
    int32_t tx = wrap_add(g.x, static_cast<int32_t>(g.width) / 2);
    int32_t ty = wrap_add(g.y, 40);
    for (const auto& m : monitors) {
        int64_t right = int64_t{m.x} + m.width, bottom = int64_t{m.y} + m.height;
        if (m.x <= tx && tx < right && m.y <= ty && ty < bottom) return m;
    }
    return std::nullopt;
}

RestoreSteps restore_steps(const WindowGeometry& saved, bool places_windows) {
    RestoreSteps steps{Size{saved.width, saved.height}, std::nullopt, saved.maximized};
    if (places_windows) steps.position = Point{saved.x, saved.y};
    return steps;
}

std::optional<WindowGeometry> placement_to_store(Size size, bool maximized, std::optional<Point> position,
                                                 const std::optional<WindowGeometry>& stored) {
    Point at = position ? *position : stored ? Point{stored->x, stored->y} : Point{};
    WindowGeometry now{at.x, at.y, size.width, size.height, maximized};
    if (stored && *stored == now) return std::nullopt;
    return now;
}

void restore_window_geometry(App& app, const ShellSettings& s) {
    if (!s.window) return;
    auto monitors = app.desktop.monitors();
    if (!monitors) return;
    // The rule holds on every desktop: a placement saved for a display that is not there now
    // is not applied, not even its size.
    if (!monitor_for(*s.window, *monitors)) return;
    auto steps = restore_steps(*s.window, app.desktop.places_windows());
    app.desktop.set_inner_size(kMainWindow, steps.size);
    if (steps.position) app.desktop.set_outer_position(kMainWindow, *steps.position);
    if (steps.maximize) app.desktop.maximize_window(kMainWindow);
}

void save_window_geometry(App& app, const SettingsLoad& loaded) {
    if (!app.desktop.has_window(kMainWindow)) return;
    bool maximized = app.desktop.is_maximized(kMainWindow).value_or(false);
    // Where the compositor places windows, the position a window reads back is not its place
    // on any screen: it is never asked for, so never stored.
    std::optional<Point> pos;
    if (app.desktop.places_windows()) {
        pos = app.desktop.outer_position(kMainWindow);
        if (!pos) return;
    }
    auto size = app.desktop.inner_size(kMainWindow);
    if (!size) return;
    if (app.desktop.is_minimized(kMainWindow).value_or(false)) return;
    if (size->width <= 199 || size->height <= 199) return;
    auto store = placement_to_store(*size, maximized, pos, loaded.settings.window);
    if (!store) return;
    // The defaults of a file that could not be read, plus a placement, would replace all the rest.
    if (!may_change(app.paths, app.clock, loaded)) return;
    ShellSettings s = loaded.settings;
    s.window = *store;
    (void)save_settings(app.paths, app.clock, s);
}

void show_main_window(App& app) {
    // Callers include worker threads; each request is carried to the UI thread.
    run_on_ui(app.desktop, [&app] {
        if (!app.desktop.has_window(kMainWindow)) return;
        app.desktop.unminimize_window(kMainWindow);
        app.desktop.show_window(kMainWindow);
        app.desktop.focus_window(kMainWindow);
    });
}

}  // namespace vo
