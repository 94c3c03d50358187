#pragma once
// Reading a file descriptor to its end, the one loop every reader of files, pipes and captured
// output shares.
#include <filesystem>
#include <optional>
#include <string>

namespace vo {

// Everything left to read from fd, retrying interrupted reads; nothing when a read fails.
std::optional<std::string> read_to_end(int fd);

// A file's whole content; nothing when it is missing or cannot be read to its end.
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace vo
