#pragma once
// The marker an update leaves for the process it restarts into: the version being installed,
// written just before installing and read (then removed) by the first cap_nhat_xem after.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vo {

class Paths;

inline constexpr const char* kUpdateMarker = "vua-cap-nhat.txt";

// The marker's place in the shell data directory.
std::filesystem::path update_marker_path(const Paths& paths);

// Writes the version, no line end, whole or not at all; false when it could not be written.
bool write_update_marker(const Paths& paths, std::string_view version);
// The marker's text; nothing when it cannot be read as text (missing, unreadable, not UTF-8).
std::optional<std::string> read_update_marker(const Paths& paths);
// Removes the marker; a marker that cannot be removed stays.
void remove_update_marker(const Paths& paths);

}  // namespace vo
