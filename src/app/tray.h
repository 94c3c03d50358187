#pragma once
// The tray icon: a way back to the window and a way out while the shell lives in the tray.
#include <string>
#include <string_view>

namespace vo {

struct App;

// The tray icon's title (its tooltip) while nothing more is known.
inline constexpr const char* kTrayTitle = "Morvessin";
// Identifiers of the two tray menu items.
inline constexpr const char* kTrayOpen = "mo";
inline constexpr const char* kTrayQuit = "thoat";

// Creates the tray icon unless it exists.
void create_tray(App& app);

// Removes the tray icon, if any.
void remove_tray(App& app);

// A tray menu item was clicked: mo brings the window back, thoat starts the close flow.
void on_tray_item(App& app, std::string_view id);

// Puts the main window away while the shell lives in the tray: hidden where a tray host shows
// the icon that brings it back, else minimised, where the taskbar still offers it (stock GNOME
// has no host). True when it was hidden.
bool put_main_window_away(App& app);

// The log line for the tray host's state.
std::string tray_host_line(bool present);

// A tray host appeared or went away: logged, and a window hidden in a tray that is gone comes
// back, for nothing else could bring it.
void on_tray_host_changed(App& app, bool present);

}  // namespace vo
