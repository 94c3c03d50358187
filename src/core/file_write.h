#pragma once
// Writing files whole: short writes and interruptions retried, and replacement through a
// temporary file so that no reader ever sees half of the new content.
#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace vo {

// Writes every byte to fd; 0, or the errno of the failure.
int write_all(int fd, std::string_view bytes);

// Replaces target's content: a temporary file beside it is written, flushed and renamed over
// it, so a reader or a crash sees the old file or the new one. The new file has this mode (less
// the file-creation mask), and a link planted at target is replaced, never followed. 0, or the errno of the
// failure; on failure the temporary file is gone and target is untouched. A successful replace
// also removes temporary files of target left by writers that no longer exist.
int replace_file(const std::filesystem::path& target, std::string_view bytes, mode_t mode);

}  // namespace vo
