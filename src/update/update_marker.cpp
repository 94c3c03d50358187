#include "update/update_marker.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "core/app.h"
#include "core/file_write.h"
#include "core/paths.h"
#include "core/text.h"

namespace vo {
std::optional<std::string> read_update_marker(const Paths& paths) {
    std::ifstream in(update_marker_path(paths), std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || !is_valid_utf8(text)) return std::nullopt;
    return text;
}

std::filesystem::path update_marker_path(const Paths& paths) { return paths.data_dir() / kUpdateMarker; }

bool write_update_marker(const Paths& paths, std::string_view version) {
    std::error_code ec;
    std::filesystem::create_directories(paths.data_dir(), ec);
    return replace_file(update_marker_path(paths), version, 0644) == 0;
}

void remove_update_marker(const Paths& paths) {
    std::error_code ec;
    std::filesystem::remove(update_marker_path(paths), ec);
}

CommandReply cap_nhat_xem(App& app, const nlohmann::json&) {
    const std::string& running = app.config.identity.version;
    std::string marker = trim_unicode(read_update_marker(app.paths).value_or(""));
    std::string just_updated;
    if (!marker.empty()) {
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
