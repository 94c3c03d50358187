#pragma once
// The names of every command a page may call, whether or not its handler is in this build yet:
// the permissions name them, and the configuration check refuses any other name.
#include <array>
#include <string_view>

namespace vo {

// The shell's commands, matched byte for byte.
inline constexpr std::array<std::string_view, 17> kCommandNames = {
    "tin_vo",       "nang_luc_vo",  "ds_ten_mien",        "luu_ten_mien", "vo_viec",
    "dat_ban_hien", "dau_may",      "ten_may",            "dau_may_thanh_phan",
    "xem_may",      "luu_may",      "may_chay_song",      "khoi_dong_lai", "xin_dong_nhan",
    "dong_app",     "cap_nhat_xem", "xuat_chan_doan",
};

// Grants a capability may hold besides commands: the window shell's default set (events to and
// from the pages) and starting a window drag.
inline constexpr std::string_view kCoreDefault = "core:default";
inline constexpr std::string_view kStartDragging = "core:window:allow-start-dragging";

// True for one of the 17 command names.
constexpr bool is_command_name(std::string_view name) {
    for (auto n : kCommandNames)
        if (n == name) return true;
    return false;
}

}  // namespace vo
