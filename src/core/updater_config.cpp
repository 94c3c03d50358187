/*
 * Parses updater.json without exceptions and fills "{origin}" in the manifest address. It then
 * requires an https address and a public key that parse_public_key accepts, and the first failing
 * check becomes the error.
 */
#include "core/updater_config.h"

#include <nlohmann/json.hpp>

#include "core/minisign.h"

namespace vo {

Result<UpdaterConfig> parse_updater_config(std::string_view json, const std::string& default_origin) {
    auto j = nlohmann::json::parse(json, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return err("updater.json: not a JSON object");
    auto text = [&](const char* key) -> std::string {
        auto it = j.find(key);
        return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    UpdaterConfig c;
    c.manifest_url = text("manifest");
    // 8 is the length of "{origin}"; only its first occurrence is replaced.
    if (auto at = c.manifest_url.find("{origin}"); at != std::string::npos)
        c.manifest_url.replace(at, 8, default_origin);
    // A missing or non-string "manifest" reads as empty and fails here.
    if (c.manifest_url.rfind("https://", 0) != 0)
        return err("updater.json: \"manifest\" must be an https address, got \"" + c.manifest_url + "\"");
    c.public_key = text("pubkey");
    if (auto key = parse_public_key(c.public_key); !key) return err("updater.json: \"pubkey\": " + key.error());
    return c;
}

}  // namespace vo
