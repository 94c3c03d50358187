/*
 * Builds the shell's configuration from build-embedded data. identity.json is checked field by
 * field, the product domain gives the default web origin, and then capabilities and updater
 * settings are parsed against them in that order. Every failure becomes the first error text met,
 * returned unchanged.
 */
#include "core/shell_config.h"

#include <nlohmann/json.hpp>

#include "core/embedded.h"

namespace vo {
namespace {

Result<std::string> required_text(const nlohmann::json& obj, const char* key) {
    auto it = obj.find(key);
    // Absent, non-string and empty values all give the same error.
    if (it == obj.end() || !it->is_string() || it->get<std::string>().empty())
        return err(std::string("identity.json: \"") + key + "\" must be a non-empty string");
    return it->get<std::string>();
}

bool is_plain_version(const std::string& v) {
    int dots = 0;
    bool digit = false;
    for (char c : v) {
        if (c == '.') {
            if (!digit) return false;
            ++dots;
            digit = false;
        } else if (c >= '0' && c <= '9') {
            digit = true;
        } else {
            return false;
        }
    }
    // Only digits and dots pass, with exactly two dots and no empty part: 1.2.3 passes, while 1.2,
    // 1..2 and 1.2.3. fail.
    return digit && dots == 2;
}

bool is_domain(std::string_view d) {
    // Only lowercase letters, digits, hyphens and dots are allowed, with at least one dot and none
    // at either end: app.example passes and Example.com fails.
    if (d.empty() || d.front() == '.' || d.back() == '.' || d.find('.') == std::string_view::npos) return false;
    for (char c : d)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
    return true;
}

}  // namespace

Result<ShellConfig> parse_shell_config(std::string_view identity_json, std::string_view domain, bool dev_build,
                                       std::string_view dev_cert_pem) {
    // Parses without exceptions, so malformed text comes back discarded.
    auto j = nlohmann::json::parse(identity_json, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return err("identity.json: not a JSON object");
    ShellConfig c;
    struct Field {
        const char* key;
        std::string Identity::*slot;
    };
    // The first missing field stops the loop, so its error is the one reported.
    for (auto [key, slot] : {Field{"productName", &Identity::product_name}, Field{"version", &Identity::version},
                             Field{"identifier", &Identity::identifier}, Field{"packageName", &Identity::package_name},
                             Field{"description", &Identity::description}, Field{"urlScheme", &Identity::url_scheme}}) {
        auto v = required_text(j, key);
        if (!v) return err(v.error());
        c.identity.*slot = *v;
    }
    if (!is_plain_version(c.identity.version))
        return err("identity.json: \"version\" must be MAJOR.MINOR.PATCH, got \"" + c.identity.version + "\"");
    if (!is_domain(domain)) return err("product domain \"" + std::string(domain) + "\" is not a domain name");
    c.domain = std::string(domain);
    c.default_origin = "https://app." + c.domain;
    c.dev_build = dev_build;
    c.dev_cert_pem = std::string(dev_cert_pem);
    // Only development builds check the certificate text; other builds store it as given.
    if (dev_build && c.dev_cert_pem.find("BEGIN CERTIFICATE") == std::string::npos)
        return err("development build without a development certificate");
    return c;
}

Result<ShellConfig> load_embedded_config(std::span<const std::string_view> command_names) {
    auto c = parse_shell_config(embedded::identity_json(), embedded::domain(), embedded::dev_build(),
                                embedded::dev_cert_pem());
    if (!c) return c;
    // Capabilities need the checked domain and the updater settings need the derived origin, so
    // identity parsing must succeed first.
    auto capabilities = parse_capabilities(embedded::capability_files(), c->domain, command_names);
    if (!capabilities) return err(capabilities.error());
    c->capabilities = std::move(*capabilities);
    auto updater = parse_updater_config(embedded::updater_json(), c->default_origin);
    if (!updater) return err(updater.error());
    c->updater = std::move(*updater);
    return c;
}

}  // namespace vo
