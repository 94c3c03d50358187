#pragma once
// Where the shell keeps its files. The data directory is resolved anew on every use: the
// legacy folder override when a failed migration set it, else the per-user application-data
// folder, else ".". Every resolution creates it, readable by its owner only.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "core/env.h"

namespace vo {

namespace fs = std::filesystem;
class Target;

// Creates a folder (and its parents) that only its owner may enter; an existing folder of this
// user that others could read is tightened. Failures are silent.
void make_private_dir(const fs::path& dir);

class Paths {
public:
    Paths(const Target& target, Env env, std::string identifier);

    // The shell data directory, created (with parents) before it is returned.
    fs::path data_dir() const;
    // Sets the legacy folder override; only the first call counts, and it is never cleared.
    void set_legacy_override(const fs::path& dir);
    std::optional<fs::path> legacy_override() const;

    const Target& target() const { return target_; }
    const Env& env() const { return env_; }
    const std::string& identifier() const { return identifier_; }

private:
    const Target& target_;
    Env env_;
    std::string identifier_;
    mutable std::mutex mutex_;
    std::optional<fs::path> override_;
};

}  // namespace vo
