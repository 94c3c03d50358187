#include "app/shell_jobs.h"

#include <map>
#include <optional>
#include <variant>

#include "app/app.h"
#include "app/notifications.h"
#include "app/placement.h"
#include "app/tray.h"
#include "core/desktop.h"
#include "core/login_item.h"
#include "core/settings.h"

namespace vo {
namespace {

using json = nlohmann::json;

// The switch that is no key of the settings file: the login item.
constexpr const char* kLoginItemSwitch = "tu_khoi_dong";

// A member of the payload, only when the payload is an object and the member has that type.
std::optional<bool> bool_member(const json& payload, const char* key) {
    if (!payload.is_object()) return std::nullopt;
    auto it = payload.find(key);
    if (it == payload.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

std::optional<std::string> string_member(const json& payload, const char* key) {
    if (!payload.is_object()) return std::nullopt;
    auto it = payload.find(key);
    if (it == payload.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

CommandReply change_settings(App& app, const json& payload) {
    SettingsLoad loaded = read_settings(app.paths);
    ShellSettings& s = loaded.settings;
    for (const auto& f : kSettingsFields) {
        auto member = std::get_if<bool ShellSettings::*>(&f.member);
        if (!member) continue;
        if (auto v = bool_member(payload, f.key)) s.**member = *v;
    }
    // The tray follows the switch at once, whatever becomes of the save.
    if (auto tray = bool_member(payload, settings_key(&ShellSettings::tray_enabled))) {
        if (*tray)
            create_tray(app);
        else
            remove_tray(app);
    }
    if (auto allowed = may_change(app.paths, app.clock, loaded); !allowed) return CommandReply::fail(allowed.error());
    if (auto saved = save_settings(app.paths, app.clock, s); !saved) return CommandReply::fail(saved.error());
    if (auto login = bool_member(payload, kLoginItemSwitch)) {
        if (auto set = app.login_item.set_enabled(*login); !set) return CommandReply::fail(set.error());
    }
    log_line(app, "doi cai dat vo: " + payload.dump(-1, ' ', false, json::error_handler_t::replace));
    return CommandReply::ok(settings_view(app, s));
}

CommandReply notify_job(App& app, const json& payload) {
    std::string title = string_member(payload, "tieu_de").value_or("Morvessin");
    std::string body = string_member(payload, "noi_dung").value_or("");
    // The reply waits for the service's answer; the window does not.
    return CommandReply::deferred([&app, title, body](ReplySink reply) {
        send_notification(app, load_settings(app.paths), title, body, [reply = std::move(reply)](bool sent) {
            nlohmann::ordered_json value;
            value["da_gui"] = sent;
            reply(CommandReply::ok(value));
        });
    });
}

}  // namespace

nlohmann::ordered_json settings_view(App& app, const ShellSettings& s) {
    auto login = app.login_item.enabled();
    // The switches of the file and the login item, keys in ascending order as in every map.
    std::map<std::string, bool> switches{{kLoginItemSwitch, login.ok() && *login}};
    for (const auto& f : kSettingsFields)
        if (auto member = std::get_if<bool ShellSettings::*>(&f.member)) switches[f.key] = s.**member;
    nlohmann::ordered_json view = nlohmann::ordered_json::object();
    for (const auto& [key, on] : switches) view[key] = on;
    return view;
}

CommandReply run_job(App& app, const std::string& job, const json& payload) {
    if (job == "cai_dat") return CommandReply::ok(settings_view(app, load_settings(app.paths)));
    if (job == "dat_cai_dat") return change_settings(app, payload);
    if (job == "thong_bao") return notify_job(app, payload);
    if (job == "hien_cua_so") {
        show_main_window(app);
        return CommandReply::ok(nlohmann::ordered_json{{"ok", true}});
    }
    return CommandReply::fail("vo khong biet viec " + job);
}

CommandReply cmd_shell_job(App& app, const json& args) {
    std::string job = arg(args, "viec").value_or("").get<std::string>();
    return run_job(app, job, arg(args, "tham").value_or(nullptr));
}

}  // namespace vo
