#pragma once
// vo_viec: the center's general entry into the shell, a job name plus a free-form payload.
#include <nlohmann/json.hpp>
#include <string>

#include "app/commands.h"

namespace vo {

struct App;
struct ShellSettings;

// Runs one job; an unknown name fails with "vo khong biet viec " and the name.
CommandReply run_job(App& app, const std::string& job, const nlohmann::json& payload);

// The user-facing switches: giu_thuc, khay, thong_bao and tu_khoi_dong (login item).
nlohmann::ordered_json settings_view(App& app, const ShellSettings& settings);

// Command vo_viec: arguments viec (string) and tham (any, optional).
CommandReply cmd_shell_job(App& app, const nlohmann::json& args);

}  // namespace vo
