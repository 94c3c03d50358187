#pragma once
// The commands on the candidate origins: ds_ten_mien and luu_ten_mien.
#include <nlohmann/json.hpp>

#include "app/commands.h"

namespace vo {

struct App;

// ds_ten_mien: the candidate origins, in order of preference. In a development build each host
// handed out is trusted with the development certificate, so the startup page can probe it.
CommandReply cmd_list_domains(App& app, const nlohmann::json& args);

// luu_ten_mien {ds}: stores the first five allowed origins of ds as the backup origins; writes
// nothing when they equal the stored ones. The error is the settings save error.
CommandReply cmd_save_domains(App& app, const nlohmann::json& args);

}  // namespace vo
