// The one table of commands. Each row names its arguments; the handlers live in app/, one file
// per family. A new command is a row here, its handler, and its grant in config/capabilities/.
#include "app/command_table.h"

#include "app/app_menu.h"
#include "app/close_flow.h"
#include "app/diagnostics.h"
#include "app/domain_commands.h"
#include "app/identity_commands.h"
#include "app/runner_commands.h"
#include "app/shell_info.h"
#include "app/shell_jobs.h"
#include "app/update_commands.h"

namespace vo {
namespace {

// Built from its rows: a row added or lost changes the array's size, which the count then checks.
auto make_table() {
    return std::to_array<Command>({
        {"tin_vo", {}, cmd_shell_info},
        {"nang_luc_vo", {}, cmd_shell_capabilities},
        {"ds_ten_mien", {}, cmd_list_domains},
        {"luu_ten_mien", {{"ds", ArgType::StringArray, true}}, cmd_save_domains},
        {"may_chay_song", {}, cmd_runner_alive},
        {"vo_viec", {{"viec", ArgType::String, true}, {"tham", ArgType::Any, false}}, cmd_shell_job},
        {"dat_ban_hien", {{"ban", ArgType::String, true}}, cmd_set_about_version},
        {"khoi_dong_lai", {}, cmd_restart},
        {"xin_dong_nhan", {}, cmd_close_question_taken},
        {"dong_app", {{"dong", ArgType::Boolean, true}}, cmd_close_answer},
        {"dau_may", {}, cmd_machine_fingerprint},
        {"ten_may", {}, cmd_machine_name},
        {"dau_may_thanh_phan", {}, cmd_machine_components},
        {"xem_may", {}, cmd_show_registration},
        {"luu_may",
         {{"nut", ArgType::String, true}, {"token", ArgType::String, true}, {"trungTam", ArgType::String, false}},
         cmd_register_machine},
        {"xuat_chan_doan", {}, cmd_export_diagnostics},
        {"cap_nhat_xem", {}, cmd_update_status},
    });
}

static_assert(std::tuple_size_v<decltype(make_table())> == kCommandCount,
              "the command table must hold exactly kCommandCount rows");

}  // namespace

const std::array<Command, kCommandCount>& command_table() {
    static const auto table = make_table();
    return table;
}

const std::array<std::string_view, kCommandCount>& command_names() {
    static const auto names = [] {
        std::array<std::string_view, kCommandCount> out;
        for (size_t i = 0; i < kCommandCount; ++i) out[i] = command_table()[i].name;
        return out;
    }();
    return names;
}

const Command* find_command(std::string_view name) {
    for (const auto& c : command_table())
        if (c.name == name) return &c;
    return nullptr;
}

}  // namespace vo
