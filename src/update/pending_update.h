#pragma once
// An installed update that has not started yet. The install records, before it swaps the
// bundles, where the new bundle goes and where the old one is kept; the old bundle stays until
// the new version has started (and logged its start), so that a version that cannot start is
// replaced by the old one again, and an install cut short is finished or undone by the next start.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vo {

class Paths;

inline constexpr const char* kPendingUpdate = "cap-nhat-cho.json";

struct PendingUpdate {
    std::filesystem::path bundle;   // the bundle folder being replaced
    std::filesystem::path staging;  // where the new bundle was unpacked (the old one lands here for a moment)
    std::filesystem::path kept;     // where the old bundle is kept until the new one has started
    std::string version;            // the version installed
    std::string previous;           // the version it replaces
};

std::filesystem::path pending_update_path(const Paths& paths);

// Written whole or not at all.
Status write_pending_update(const std::filesystem::path& file, const PendingUpdate& pending);
// Nothing when there is none or it cannot be read as one.
std::optional<PendingUpdate> read_pending_update(const std::filesystem::path& file);

// What a start found and did about the pending update.
enum class Settled {
    Nothing,    // no update was pending
    Committed,  // the new version runs: the old bundle is gone
    Mismatch,   // the bundle was updated to one version, yet another one runs
    Undone,     // the install had not swapped the bundles: the old one stays
    Recovered,  // the install was cut short with no bundle in place: the old one is back
};
struct SettleOutcome {
    Settled what = Settled::Nothing;
    std::string note;  // a log line, for Mismatch, Undone and Recovered
};

// Run at every start, once the start is logged: leaves one whole bundle, no kept or staged
// folder, and no pending state.
SettleOutcome settle_pending_update(const std::filesystem::path& file, std::string_view running_version);

// Puts the kept old bundle back in place of the new one, removes the new one and the pending
// state. The error says why the old bundle could not come back (the new one then stays).
Status roll_back_pending_update(const std::filesystem::path& file);

}  // namespace vo
