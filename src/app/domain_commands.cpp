/*
 * Handles the two candidate-origin commands. Listing ranks the origins from the loaded settings
 * with candidate_origins. Saving changes only the backup list, through load_settings_to_change and
 * save_settings.
 */
#include "app/domain_commands.h"

#include "app/app.h"
#include "core/address.h"
#include "core/desktop.h"
#include "core/domains.h"
#include "core/settings.h"

namespace vo {

CommandReply cmd_list_domains(App& app, const nlohmann::json&) {
    auto origins = candidate_origins(load_settings(app.paths), app.config.default_origin, app.config.domain);
    nlohmann::ordered_json reply = nlohmann::ordered_json::array();
    for (const auto& o : origins) {
        // Only origins that parse as addresses get their host trusted. Every origin is still
        // returned.
        if (auto a = parse_address(o)) app.desktop.trust_dev_host(a->host);
        reply.push_back(o);
    }
    return CommandReply::ok(std::move(reply));
}

CommandReply cmd_save_domains(App& app, const nlohmann::json& args) {
    // A missing ds counts as an empty list. A ds that is not an array of strings makes get throw.
    auto offered = arg(args, "ds").value_or(nlohmann::json::array()).get<std::vector<std::string>>();
    auto loaded = load_settings_to_change(app.paths, app.clock);
    // A load error ends the command before anything is written.
    if (!loaded) return CommandReply::fail(loaded.error());
    ShellSettings& settings = *loaded;
    auto kept = backup_origins_to_keep(offered, app.config.default_origin, app.config.domain);
    if (kept == settings.backup_domains) return CommandReply::ok();
    settings.backup_domains = std::move(kept);
    if (auto saved = save_settings(app.paths, app.clock, settings); !saved) return CommandReply::fail(saved.error());
    return CommandReply::ok();
}

}  // namespace vo
