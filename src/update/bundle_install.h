#pragma once
// Putting a new application bundle in place of the running one: only into a folder marked as
// this application's bundle, only a package that holds the expected version, and never leaving
// the bundle's path empty.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace vo {

// What a package may unpack to. The bundle is about 50 MB today, Node included; twenty times
// that still fits, while a small package that inflates to fill the disk does not. A fixed bound
// rather than a multiple of the package size, because how well a bundle compresses says
// nothing about whether it is genuine.
inline constexpr uint64_t kMaxUnpackedBytes = 1ull << 30;
inline constexpr uint64_t kMaxUnpackedEntries = 100000;

struct InstallRequest {
    std::filesystem::path package;       // the .tar.gz of a bundle folder's contents
    // The package as it was opened to verify its signature: unpacked from this descriptor, never
    // opened again by name, so that what is unpacked is what was verified.
    int package_fd = -1;
    std::filesystem::path bundle;        // the bundle folder it replaces
    std::filesystem::path executable;    // inside the bundle: the program the new bundle must hold
    std::string identifier;              // the application both bundles' markers must name
    std::string version;                 // the version the new bundle's marker must name
    std::string running_version;         // the version being replaced
    std::filesystem::path pending_file;  // where the install records what the next start settles
    uint64_t max_unpacked_bytes = kMaxUnpackedBytes;
    uint64_t max_unpacked_entries = kMaxUnpackedEntries;
};

// The bundle may be replaced by this user: it is marked as the application's bundle, it and its
// folder belong to the user and can be written, and no other user can write that folder. The
// error says why not.
Status check_installable(const std::filesystem::path& bundle, std::string_view identifier);

// Unpacks the package into a fresh folder beside the bundle, checks it and swaps it in, keeping
// the old bundle beside it and recording both in the pending state (see pending_update.h). The
// new bundle's marker lists what the package shipped; whatever the old bundle holds that its
// package did not ship (the user's own files) is carried over, and an install that would replace
// such an entry is refused. On an error the old bundle is left as it was and nothing of the new
// one remains.
Status install_bundle(const InstallRequest& request);

}  // namespace vo
