#pragma once
// The shell's own start-up routine, run once when the event loop is ready, and the window and
// run events that the platform hands to the core.
#include <string>
#include <vector>

#include "core/result.h"

namespace vo {

struct App;
struct ShellConfig;
class Target;

inline constexpr const char* kLoginArg = "--tu-khoi-dong";

// "mo vo {version} ({os} {arch})": the first line of every start.
std::string startup_line(const ShellConfig& config, const Target& target);

// True when one argument, the program path included, is exactly --tu-khoi-dong.
bool is_login_start(const std::vector<std::string>& args);

// This executable: the system's own record of it, else the path the process was started by.
std::string executable_path(const Target& target, const std::vector<std::string>& args);

// Logs the start with the notes made before it (the move of legacy folders, the rendering path;
// empty ones are skipped), builds the main window, logs the desktop it runs on, places the
// window, handles a start at login and starts the background threads. The error (a window build error) ends the process.
Status setup_hook(App& app, const std::vector<std::string>& start_notes);

// Starts the background threads in their fixed order.
void start_background_threads(App& app);

}  // namespace vo
