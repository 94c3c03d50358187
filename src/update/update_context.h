#pragma once
// What the updater needs to know of this shell, as plain values: taken once per start, so that
// update/ never reaches into the application.
#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"
#include "core/updater_config.h"
#include "update/free_space.h"
#include "update/http_get.h"

namespace vo {

class Clock;
class Paths;
class Target;
struct ShellConfig;

// The running bundle: its folder and the executable inside it.
struct BundlePlace {
    std::filesystem::path dir;
    std::filesystem::path executable;
};

struct UpdateContext {
    UpdaterConfig config;                     // the manifest address and the public key
    std::string target;                       // the update target name, as in "linux"
    std::vector<std::string> platform_keys;   // the manifest's platform entries for this build, best first
    std::string arch;                         // as in "x86_64"
    std::string version;                      // the running version
    std::string identifier;                   // the application identifier a bundle's marker must name
    Result<BundlePlace> bundle = err("no executable path");  // the error: why the executable's path is unknown
    std::filesystem::path pending_file;       // where an install records itself for the next start
    TlsTrust trust;                           // what the HTTPS client trusts beyond the system's roots
    Clock* clock = nullptr;                   // the waits between a download's tries
    FreeSpaceFn free_space = free_bytes_at;   // the room left beside the bundle
};

// The context of this shell: its configuration, its target profile, its data directory and its
// clock.
UpdateContext update_context(const ShellConfig& config, const Target& target, const Paths& paths, Clock& clock);

}  // namespace vo
