#pragma once
// What the core does with the main window's and the application's events.

namespace vo {

struct App;

// A close request on the main window; true lets the window close.
bool on_main_close_requested(App& app);

// The main window was destroyed: the application ends with status 0.
void on_main_destroyed(App& app);

// Another launch of the shell was started: it brings this one back instead.
void on_second_launch(App& app);

}  // namespace vo
