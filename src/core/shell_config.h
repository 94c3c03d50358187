#pragma once
// The shell's fixed configuration: identity, the product's domain and default web origin.
// Read from compiled-in files and checked before anything else runs.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/capabilities.h"
#include "core/result.h"
#include "core/updater_config.h"

namespace vo {

// Who the application is.
struct Identity {
    std::string product_name;  // "Morvessin": window titles, menus
    std::string version;       // the version reported, sent to the runner and the center
    std::string identifier;    // "io.morvessin.app": data folders, single-instance name
    std::string package_name;
    std::string description;
    std::string url_scheme;    // deep-link scheme
};

struct ShellConfig {
    Identity identity;
    std::string domain;          // the product's registrable domain
    std::string default_origin;  // "https://app." + domain
    bool dev_build = false;      // trusts dev_cert_pem for hosts under the domain
    std::string dev_cert_pem;
    std::vector<Capability> capabilities;  // which pages may call which commands
    UpdaterConfig updater;                 // the manifest address and the update public key
};

// Parses the identity file and joins the build constants; the error names what is wrong.
Result<ShellConfig> parse_shell_config(std::string_view identity_json, std::string_view domain, bool dev_build,
                                       std::string_view dev_cert_pem);

// The configuration compiled into this build, its capabilities checked against the shell's
// command names.
Result<ShellConfig> load_embedded_config(std::span<const std::string_view> command_names);

}  // namespace vo
