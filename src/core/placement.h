#pragma once
// The main window's placement across runs: stored on close requests, restored at start only
// when it would land on a connected monitor.
#include <optional>
#include <vector>

#include "core/settings.h"
#include "platform/shell.h"

namespace vo {

struct App;

// The monitor that holds the test point of a saved placement (the horizontal middle, 40 px
// below the top edge), or nothing when it lies on none.
std::optional<Monitor> monitor_for(const WindowGeometry& g, const std::vector<Monitor>& monitors);

// Applies the saved placement when it fits a connected monitor.
void restore_window_geometry(App& app);

// Stores the current placement unless the window is minimized or tiny; writes only on change.
void save_window_geometry(App& app);

// Unminimizes, shows and focuses the main window.
void show_main_window(App& app);

}  // namespace vo
