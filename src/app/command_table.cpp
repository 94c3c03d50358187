// The one table of commands. Each entry names its arguments; the handlers live with the
// subsystem they belong to.
#include "app/app_menu.h"
#include "app/close_flow.h"
#include "app/diagnostics.h"
#include "app/domain_commands.h"
#include "app/identity_commands.h"
#include "app/shell_info.h"
#include "app/shell_jobs.h"
#include "core/commands.h"
#include "runner/watchdog.h"
#include "update/update_marker.h"

namespace vo {

const std::vector<Command>& command_table() {
    static const std::vector<Command> table = {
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
    };
    return table;
}

}  // namespace vo
