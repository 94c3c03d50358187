/*
 * Builds the cap_nhat_xem reply from the running version, the newer version kept by the periodic
 * check, and the update marker.
 */
#include "app/update_commands.h"

#include "app/app.h"
#include "core/text.h"
#include "update/update_marker.h"

namespace vo {

CommandReply cmd_update_status(App& app, const nlohmann::json&) {
    const std::string& running = app.config.identity.version;
    std::string marker = trim_unicode(read_update_marker(app.paths).value_or(""));
    std::string just_updated;
    if (!marker.empty()) {
        // The marker is removed before the comparison, so one naming another version is discarded
        // too.
        remove_update_marker(app.paths);
        if (marker == running) just_updated = marker;
    }
    std::string newer;
    if (auto lock = app.state.newer_version.lock()) newer = **lock;

    nlohmann::ordered_json reply;
    reply["hien"] = running;
    reply["moi"] = newer;
    reply["vua_len"] = just_updated;
    return CommandReply::ok(std::move(reply));
}

}  // namespace vo
