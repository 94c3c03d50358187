#pragma once
// The package Node: a Node placed in the data directory's may-chay area from outside the shell,
// used instead of the shell's own Node unless it was found broken.
#include <filesystem>
#include <optional>
#include <string_view>

namespace vo {

namespace fs = std::filesystem;

// The marker file that sets a package Node directory aside, and its content.
inline constexpr const char* kBrokenMarker = "hong";

// The package Node directory a manifest names, below the package area (the data directory's
// may-chay folder); nothing when the manifest text breaks any rule.
std::optional<fs::path> package_dir_from_manifest(std::string_view manifest_text, const fs::path& package_area);

// Finding, setting aside and watching a package Node are RunnerLink's (runner_link.h).

}  // namespace vo
