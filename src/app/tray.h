#pragma once
// The tray icon: a way back to the window and a way out while the shell lives in the tray.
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

}  // namespace vo
