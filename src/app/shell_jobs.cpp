#include "app/shell_jobs.h"

#include <optional>

#include "app/notifications.h"
#include "app/placement.h"
#include "app/tray.h"
#include "core/app.h"
#include "core/settings.h"
#include "core/shell.h"

namespace vo {
namespace {

using json = nlohmann::json;

// A member of the payload, only when the payload is an object and the member has that type.
std::optional<bool> bool_member(const json& tham, const char* key) {
    if (!tham.is_object()) return std::nullopt;
    auto it = tham.find(key);
    if (it == tham.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

std::optional<std::string> string_member(const json& tham, const char* key) {
    if (!tham.is_object()) return std::nullopt;
    auto it = tham.find(key);
    if (it == tham.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

CommandReply change_settings(App& app, const json& tham) {
    auto s = load_settings(app.paths);
    if (auto khay = bool_member(tham, "khay")) {
        s.khay = *khay;
        // The tray follows the switch at once, whatever becomes of the save.
        if (*khay)
            create_tray(app);
        else
            remove_tray(app);
    }
    if (auto v = bool_member(tham, "giu_thuc")) s.giu_thuc = *v;
    if (auto v = bool_member(tham, "thong_bao")) s.thong_bao = *v;
    if (auto saved = save_settings(app.paths, app.clock, s); !saved) return CommandReply::fail(saved.error());
    if (auto login = bool_member(tham, "tu_khoi_dong")) {
        if (auto set = app.shell.set_login_item(*login); !set) return CommandReply::fail(set.error());
    }
    log_line(app, "doi cai dat vo: " + tham.dump(-1, ' ', false, json::error_handler_t::replace));
    return CommandReply::ok(settings_view(app));
}

CommandReply notify_job(App& app, const json& tham) {
    std::string title = string_member(tham, "tieu_de").value_or("Morvessin");
    std::string body = string_member(tham, "noi_dung").value_or("");
    // The reply waits for the service's answer; the window does not.
    return CommandReply::deferred([&app, title, body](ReplySink reply) {
        send_notification(app, title, body, [reply = std::move(reply)](bool sent) {
            nlohmann::ordered_json value;
            value["da_gui"] = sent;
            reply(CommandReply::ok(value));
        });
    });
}

}  // namespace

nlohmann::ordered_json settings_view(App& app) {
    auto s = load_settings(app.paths);
    auto login = app.shell.login_item_enabled();
    nlohmann::ordered_json view;
    view["giu_thuc"] = s.giu_thuc;
    view["khay"] = s.khay;
    view["thong_bao"] = s.thong_bao;
    view["tu_khoi_dong"] = login.ok() && *login;
    return view;
}

CommandReply run_job(App& app, const std::string& viec, const json& tham) {
    if (viec == "cai_dat") return CommandReply::ok(settings_view(app));
    if (viec == "dat_cai_dat") return change_settings(app, tham);
    if (viec == "thong_bao") return notify_job(app, tham);
    if (viec == "hien_cua_so") {
        show_main_window(app);
        return CommandReply::ok(nlohmann::ordered_json{{"ok", true}});
    }
    return CommandReply::fail("vo khong biet viec " + viec);
}

CommandReply cmd_vo_viec(App& app, const json& args) {
    std::string viec = arg(args, "viec").value_or("").get<std::string>();
    return run_job(app, viec, arg(args, "tham").value_or(nullptr));
}

}  // namespace vo
