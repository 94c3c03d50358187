#pragma once
// The command on updates: cap_nhat_xem.
#include <nlohmann/json.hpp>

#include "app/commands.h"

namespace vo {

struct App;

// cap_nhat_xem: {hien, moi, vua_len}. vua_len is the version the shell was just updated to,
// when the update marker names the running version; a marker with text is used once.
CommandReply cmd_update_status(App& app, const nlohmann::json& args);

}  // namespace vo
