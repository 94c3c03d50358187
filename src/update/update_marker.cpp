/*
 * Reads, writes and removes the marker file. Each function derives the place from
 * update_marker_path, so all three agree on it. Failures are reduced to a bool on writing and to
 * nothing on reading or removing.
 */
#include "update/update_marker.h"

#include <optional>
#include <system_error>

#include "core/fd_read.h"
#include "core/file_write.h"
#include "core/paths.h"
#include "core/text.h"

namespace vo {
std::optional<std::string> read_update_marker(const Paths& paths) {
    auto text = read_file(update_marker_path(paths));
    // Text that is not valid UTF-8 counts as no marker.
    if (!text || !is_valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
}

std::filesystem::path update_marker_path(const Paths& paths) { return paths.data_dir() / kUpdateMarker; }

bool write_update_marker(const Paths& paths, std::string_view version) {
    std::error_code ec;
    // The data directory may not exist yet. Its error is ignored because replace_file then fails
    // and false is returned.
    std::filesystem::create_directories(paths.data_dir(), ec);
    return replace_file(update_marker_path(paths), version, 0644) == 0;
}

void remove_update_marker(const Paths& paths) {
    std::error_code ec;
    std::filesystem::remove(update_marker_path(paths), ec);
}

}  // namespace vo
