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
        {"tin_vo", {}, tin_vo},
        {"nang_luc_vo", {}, nang_luc_vo},
        {"ds_ten_mien", {}, ds_ten_mien},
        {"luu_ten_mien", {{"ds", ArgType::StringArray, true}}, luu_ten_mien},
        {"may_chay_song", {}, may_chay_song},
        {"vo_viec", {{"viec", ArgType::String, true}, {"tham", ArgType::Any, false}}, cmd_vo_viec},
        {"dat_ban_hien", {{"ban", ArgType::String, true}}, cmd_dat_ban_hien},
        {"khoi_dong_lai", {}, cmd_khoi_dong_lai},
        {"xin_dong_nhan", {}, cmd_xin_dong_nhan},
        {"dong_app", {{"dong", ArgType::Boolean, true}}, cmd_dong_app},
        {"dau_may", {}, dau_may},
        {"ten_may", {}, ten_may},
        {"dau_may_thanh_phan", {}, dau_may_thanh_phan},
        {"xem_may", {}, xem_may},
        {"luu_may",
         {{"nut", ArgType::String, true}, {"token", ArgType::String, true}, {"trungTam", ArgType::String, false}},
         luu_may},
        {"xuat_chan_doan", {}, xuat_chan_doan},
        {"cap_nhat_xem", {}, cap_nhat_xem},
    };
    return table;
}

}  // namespace vo
