#pragma once
// The application menu with its About panel, whose version the center sets, and the test hook
// that opens the About panel on its own.
#include <nlohmann/json.hpp>
#include <string>

#include "app/commands.h"

namespace vo {

struct App;

// The environment variable that switches the About test hook on; its value is the version.
inline constexpr const char* kAboutTestVar = "VX_THU_BAN_HIEN";
// How long after start the About test hook opens the panel.
inline constexpr int kAboutTestDelaySeconds = 6;

// Command dat_ban_hien: installs the menu with the About version ban; the error is the
// platform's.
CommandReply cmd_set_about_version(App& app, const nlohmann::json& args);

// The About test hook's version: the variable's value when it is set and valid text.
std::optional<std::string> about_test_version(const App& app);

// Body of the About test hook thread: waits, then installs the menu with that version and
// opens the About panel on the UI thread.
void about_test_hook(App& app, std::string version);

}  // namespace vo
