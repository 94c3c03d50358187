/*
 * Turns the compiled-in capability files, each one JSON object, into Capability records checked
 * against the product's domain and the command names, and later answers whether a record covers a
 * page. parse_capabilities runs parse_one over the files in order and stops at the first error,
 * which it prefixes with the file's name. It also refuses an identifier seen in an earlier file,
 * then requires each command name to be granted by at least one record. At run time
 * capability_applies matches the window label first, then the local origin or a remote pattern
 * through origin_matches_pattern.
 */
#include "core/capabilities.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "core/domains.h"
#include "core/pages.h"
#include "core/text.h"

namespace vo {
namespace {

constexpr std::string_view kHttps = "https://";

// A pattern is an https origin on the product's domain, or every https origin under it.
bool valid_pattern(std::string_view pattern, std::string_view domain) {
    if (pattern.substr(0, kHttps.size()) != kHttps) return false;
    std::string_view host = pattern.substr(kHttps.size());
    if (host.substr(0, 2) == "*.") return host.substr(2) == domain;
    return is_subdomain_host(host, domain);
}

// An absent optional key gives an empty list, while a non-array value, a non-string element or an
// empty string fails the whole list.
Result<std::vector<std::string>> string_list(const nlohmann::json& obj, const char* key, bool required) {
    auto it = obj.find(key);
    if (it == obj.end()) {
        if (required) return err(std::string("\"") + key + "\" is missing");
        return std::vector<std::string>{};
    }
    if (!it->is_array()) return err(std::string("\"") + key + "\" must be an array of strings");
    std::vector<std::string> out;
    for (const auto& v : *it) {
        if (!v.is_string() || v.get<std::string>().empty())
            return err(std::string("\"") + key + "\" must be an array of non-empty strings");
        out.push_back(v.get<std::string>());
    }
    return out;
}

bool is_one_of(std::span<const std::string_view> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

Result<Capability> parse_one(std::string_view text, std::string_view domain,
                             std::span<const std::string_view> command_names) {
    // With exceptions off, malformed JSON comes back as a discarded value instead of throwing.
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return err("not a JSON object");
    // Any key outside these six is refused, so a misspelt key fails the file instead of being
    // silently ignored.
    static const std::set<std::string> known{"identifier", "description", "windows", "local", "remote", "permissions"};
    for (const auto& [key, value] : j.items())
        if (!known.count(key)) return err("unknown key \"" + key + "\"");
    Capability c;
    auto id = j.find("identifier");
    if (id == j.end() || !id->is_string() || id->get<std::string>().empty())
        return err("\"identifier\" must be a non-empty string");
    c.identifier = id->get<std::string>();
    auto windows = string_list(j, "windows", true);
    if (!windows) return err(windows.error());
    // "windows" must be present and name at least one label.
    if (windows->empty()) return err("\"windows\" names no window");
    c.windows = *windows;
    if (auto local = j.find("local"); local != j.end()) {
        if (!local->is_boolean()) return err("\"local\" must be true or false");
        c.local = local->get<bool>();
    }
    auto remote = string_list(j, "remote", false);
    if (!remote) return err(remote.error());
    for (auto& p : *remote) {
        p = replace_all(p, "{domain}", domain);
        if (!valid_pattern(p, domain))
            return err("remote origin pattern \"" + p + "\" is not an https origin on the product's domain \"" +
                       std::string(domain) + "\"");
    }
    c.remote = *remote;
    // local defaults to false, so a file without "local" must list at least one remote pattern.
    if (!c.local && c.remote.empty()) return err("applies to no page: neither local nor any remote origin");
    auto permissions = string_list(j, "permissions", true);
    if (!permissions) return err(permissions.error());
    // Each permission must be a command name or one of the two core grants, though an empty
    // "permissions" array is accepted here.
    for (const auto& p : *permissions)
        if (!is_one_of(command_names, p) && p != kCoreDefault && p != kStartDragging)
            return err("unknown permission \"" + p + "\"");
    c.permissions = *permissions;
    return c;
}

}  // namespace

Result<std::vector<Capability>> parse_capabilities(const std::vector<EmbeddedFile>& files, std::string_view domain,
                                                   std::span<const std::string_view> command_names) {
    // An empty file list is an error, not an empty result.
    if (files.empty()) return err("capabilities: no capability files");
    std::vector<Capability> out;
    std::set<std::string> ids;
    for (const auto& f : files) {
        auto c = parse_one(f.text, domain, command_names);
        if (!c) return err("capabilities/" + std::string(f.name) + ": " + c.error());
        // Identifiers are unique across all files; insert reports false for one already seen.
        if (!ids.insert(c->identifier).second)
            return err("capabilities/" + std::string(f.name) + ": identifier \"" + c->identifier + "\" is used twice");
        out.push_back(std::move(*c));
    }
    // A command that nothing grants could never be called: a mistake in the files, not a choice.
    for (auto name : command_names) {
        // Capabilities are searched in full for each command name.
        bool granted = std::any_of(out.begin(), out.end(), [&](const Capability& c) {
            return std::find(c.permissions.begin(), c.permissions.end(), name) != c.permissions.end();
        });
        if (!granted) return err("capabilities: command \"" + std::string(name) + "\" is granted by no capability");
    }
    return out;
}

bool origin_matches_pattern(std::string_view pattern, std::string_view origin) {
    if (pattern.substr(0, kHttps.size() + 2) == "https://*.") {
        std::string_view domain = pattern.substr(kHttps.size() + 2);
        return origin.substr(0, kHttps.size()) == kHttps && is_subdomain_host(origin.substr(kHttps.size()), domain);
    }
    // Any other pattern must equal the origin byte for byte, so a port or a trailing slash on
    // either side prevents a match.
    return pattern == origin;
}

bool capability_applies(const Capability& c, std::string_view window, std::string_view origin) {
    // The window label is checked first: a matching origin in a window the record does not list
    // grants nothing.
    if (std::find(c.windows.begin(), c.windows.end(), window) == c.windows.end()) return false;
    if (c.local && origin == kPageOrigin) return true;
    return std::any_of(c.remote.begin(), c.remote.end(),
                       [&](const std::string& p) { return origin_matches_pattern(p, origin); });
}

}  // namespace vo
