#pragma once
// Where an installed shell lives on a freedesktop system, and what the desktop already knows
// about it. An install under a prefix P keeps the bundle in P/lib/morvessin/ and reaches its
// executable through P/bin/morvessin; desktop entries and the login item must name that stable
// path, not the bundle's insides, a build tree or a folder the user unpacked into. No GTK here:
// plain files.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/env.h"

namespace vo {

namespace fs = std::filesystem;

// The prefix of the install this executable belongs to: exe (its real path) is
// P/lib/<name>/<name> and P/bin/<name> leads to the same file. Nothing for a bundle anywhere else.
std::optional<fs::path> install_prefix(const fs::path& exe);

// The path that starts this shell from a desktop entry: P/bin/<name> for an installed bundle,
// else exe itself.
fs::path stable_launch_path(const fs::path& exe);

// The folders a desktop reads installed desktop entries from: XDG_DATA_DIRS (its default when
// unset or empty), absolute entries only, each with "applications" appended.
std::vector<fs::path> system_applications_dirs(const Env& env);

// An installed desktop entry named desktop_id that declares mime_type: first in the running
// install's own P/share/applications (prefix), then in the system folders. Nothing when there
// is none.
std::optional<fs::path> installed_desktop_entry(const std::optional<fs::path>& prefix, const Env& env,
                                                const std::string& desktop_id, const std::string& mime_type);

}  // namespace vo
