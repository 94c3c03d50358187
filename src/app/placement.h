#pragma once
// The main window's placement across runs: stored on close requests, restored at start only
// when it would land on a connected monitor.
#include <optional>
#include <vector>

#include "core/settings.h"
#include "core/desktop.h"

namespace vo {

struct App;

// The monitor that holds the test point of a saved placement (the horizontal middle, 40 px
// below the top edge), or nothing when it lies on none.
std::optional<Monitor> monitor_for(const WindowGeometry& g, const std::vector<Monitor>& monitors);

// What a restore asks of the window for a saved placement that fits a monitor: the size, the
// position only where the shell may place its windows, and whether to maximize.
struct RestoreSteps {
    Size size;
    std::optional<Point> position;
    bool maximize = false;
};
RestoreSteps restore_steps(const WindowGeometry& saved, bool places_windows);

// The placement to store after reading the window's size, maximized state and, where the shell
// places its windows, its position; nothing when the file already holds it. Without a readable
// position the stored one is kept as it is (a session that places windows may use it again),
// or the origin stands in when none is stored.
std::optional<WindowGeometry> placement_to_store(Size size, bool maximized, std::optional<Point> position,
                                                 const std::optional<WindowGeometry>& stored);

// Applies the saved placement of the settings the caller loaded when it fits a connected monitor.
void restore_window_geometry(App& app, const ShellSettings& settings);

// Stores the current placement unless the window is minimized or tiny; writes only on change.
// loaded is what the caller's operation read from the file: the rest of it is saved unchanged,
// and nothing is saved when it could not be read just now (see may_change).
void save_window_geometry(App& app, const SettingsLoad& loaded);

// Unminimizes, shows and focuses the main window.
void show_main_window(App& app);

}  // namespace vo
