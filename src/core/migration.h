#pragma once
// Earlier versions ran under another identifier; their per-application folders are moved to
// the current identifier's names before anything reads or writes data.
#include <string>

namespace vo {

class Paths;

inline constexpr const char* kLegacyIdentifier = "vn.kelbrun.qtx";

// Moves the legacy folders that have no non-empty successor; returns the summary ("; "-joined
// messages, empty when nothing was tried). A failed move of the data folder sets the legacy
// folder override on paths, so this run keeps working in the old folder.
std::string migrate_legacy_data(Paths& paths, const std::string& current_identifier);

}  // namespace vo
