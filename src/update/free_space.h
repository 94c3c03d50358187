#pragma once
// Room on the disk for an update: what the package and the bundle it unpacks to will take,
// against what this user may still write beside the bundle.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/result.h"

namespace vo {

// Bytes an unprivileged user may still write on the file system holding the folder (statvfs).
Result<uint64_t> free_bytes_at(const std::filesystem::path& folder);

using FreeSpaceFn = std::function<Result<uint64_t>(const std::filesystem::path& folder)>;

// An update that does not fit: how much it needs, and how much there is.
struct NoRoom {
    uint64_t needed = 0;
    uint64_t available = 0;
};

// The bytes an update still takes: the rest of the package (`already` of it is on disk) and
// the bundle it unpacks to, as announced, or three times the package when nobody said.
uint64_t space_needed(uint64_t package, std::optional<uint64_t> unpacked, uint64_t already);

// Megabytes with one decimal, as the update page shows amounts ("412.3 MB").
std::string megabytes(uint64_t bytes);

}  // namespace vo
