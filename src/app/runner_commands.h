#pragma once
// The command on the runner: may_chay_song.
#include <nlohmann/json.hpp>

#include "app/commands.h"

namespace vo {

struct App;

// may_chay_song: true when the runner answers with a count.
CommandReply cmd_runner_alive(App& app, const nlohmann::json& args);

}  // namespace vo
