#pragma once
// The commands that describe the shell itself: tin_vo and nang_luc_vo.
#include <nlohmann/json.hpp>

#include "app/commands.h"

namespace vo {

struct App;

// The jobs vo_viec understands, in the order nang_luc_vo lists them.
inline constexpr const char* kJobNames[] = {"cai_dat", "dat_cai_dat", "thong_bao", "hien_cua_so"};

// tin_vo: {ban, he, kt}: version, operating system and architecture of this build.
CommandReply cmd_shell_info(App& app, const nlohmann::json& args);

// nang_luc_vo: {ban, he, viec}: version, operating system and the job names.
CommandReply cmd_shell_capabilities(App& app, const nlohmann::json& args);

}  // namespace vo
