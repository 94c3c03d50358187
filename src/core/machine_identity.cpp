/*
 * Derives the machine's name, fingerprint and per-identifier components from what the Target reads
 * through a SystemProbe, falling back to environment variables and then a fixed name.
 * machine_components calls the other two and filters each reading through component_value, so
 * firmware placeholders never reach its output.
 */
#include "core/machine_identity.h"

#include <map>

#include "core/env.h"
#include "core/system_probe.h"
#include "core/target.h"
#include "core/text.h"

namespace vo {
std::optional<std::string> component_value(std::string_view raw) {
    std::string v = trim_unicode(raw);
    // ascii_lower makes the placeholder match case-blind, so "NONE" and "Default String" give
    // nothing, as do "" and "0".
    if (v.empty() || v == "0" || ascii_lower(v) == "none" || ascii_lower(v) == "default string")
        return std::nullopt;
    return v;
}

std::string machine_name(const Target& target, const Env& env, SystemProbe& probe) {
    std::string name = trim_unicode(target.machine_name(probe));
    if (!name.empty()) return name;
    for (const char* var : {"COMPUTERNAME", "HOSTNAME"})
        if (auto v = env.get(var); v && is_valid_utf8(*v)) return *v;
    return kNoMachineName;
}

std::string machine_fingerprint(const Target& target, const Env& env, SystemProbe& probe) {
    if (auto id = target.platform_id(probe); id && !id->empty()) return *id;
    return machine_name(target, env, probe);
}

nlohmann::ordered_json machine_components(const Target& target, const Env& env, SystemProbe& probe) {
    // Read in this order (each one its own tool run on macOS), then written with sorted keys.
    std::map<std::string, std::string> found;
    auto add = [&](const char* key, const std::optional<std::string>& raw) {
        if (!raw) return;
        if (auto v = component_value(*raw)) found[key] = *v;
    };
    // Each call reads the system again. Without a platform id the fingerprint is the name itself,
    // so the two compare equal below.
    std::string fingerprint = machine_fingerprint(target, env, probe);
    std::string name = machine_name(target, env, probe);
    // Equal means no platform identifier was found: the name is no hardware identifier.
    if (fingerprint != name) add("guid", fingerprint);
    add("so_may", target.serial_number(probe));
    add("mac", target.hardware_address(probe));
    add("o_dia", target.root_volume_uuid(probe));
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // std::map iterates in sorted key order, so guid, mac, o_dia, so_may come out in that order
    // whatever the reading order above.
    for (const auto& [k, v] : found) out[k] = v;
    return out;
}

}  // namespace vo
