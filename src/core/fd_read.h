#pragma once
// Reading a file descriptor to its end, the one loop every reader of files, pipes and captured
// output shares, and the one whole-file reader.
#include <filesystem>
#include <string>

#include "core/result.h"

namespace vo {

// Everything left to read from fd, retrying interrupted reads; the system's error text when a
// read fails.
Result<std::string> read_to_end(int fd);

// What a file written through fd holds from its start (a child's captured output); empty when
// it cannot be read.
std::string read_from_start(int fd);

// A file's whole content; the system's error text (see os_error_text) when it is missing or
// cannot be read to its end. Callers add which file it was.
Result<std::string> read_file(const std::filesystem::path& path);

}  // namespace vo
