#pragma once
// The package Node: a Node placed in the data directory's may-chay area from outside the shell,
// used instead of the shell's own Node unless it was found broken.
#include <filesystem>
#include <optional>
#include <string_view>

namespace vo {

namespace fs = std::filesystem;
struct App;

// The marker file that sets a package Node directory aside, and its content.
inline constexpr const char* kBrokenMarker = "hong";

// The package Node directory a manifest names, below the package area (the data directory's
// may-chay folder); nothing when the manifest text breaks any rule.
std::optional<fs::path> package_dir_from_manifest(std::string_view manifest_text, const fs::path& package_area);

// The package Node directory from this build's manifest (may-chay/<os>_<arch>/gm.json); nothing
// when there is no usable manifest.
std::optional<fs::path> find_runner_package(App& app);

// Sets a package Node directory aside for good (writes the broken marker, a write error is
// ignored) and logs it: the next launch uses the shell's own Node.
void mark_package_broken(App& app, const fs::path& package_dir);

// Watches the first 25 seconds of a package launch: a runner that died by then marks its Node
// broken and is started again with the shell's own Node. Runs on a thread of its own.
void probe_package_node(App& app);

}  // namespace vo
