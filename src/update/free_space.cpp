#include "update/free_space.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstdio>

#include "core/os_error.h"

namespace vo {

Result<uint64_t> free_bytes_at(const std::filesystem::path& folder) {
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) return err("statvfs " + folder.string() + ": " + os_error_text(errno));
    // f_bavail, not f_bfree: the blocks kept for root are not this user's to fill.
    return static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_frsize);
}

uint64_t space_needed(uint64_t package, std::optional<uint64_t> unpacked, uint64_t already) {
    const uint64_t rest = package > already ? package - already : 0;
    // The ratio of a gzip-compressed bundle of executables, libraries and scripts, rounded up.
    const uint64_t bundle = unpacked ? *unpacked : (package > UINT64_MAX / 3 ? UINT64_MAX : package * 3);
    return rest > UINT64_MAX - bundle ? UINT64_MAX : rest + bundle;
}

std::string megabytes(uint64_t bytes) {
    char text[48];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1048576.0);
    return text;
}

}  // namespace vo
