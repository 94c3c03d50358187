#pragma once
// Reading a file descriptor to its end, the one loop every reader of files, pipes and captured
// output shares.
#include <optional>
#include <string>

namespace vo {

// Everything left to read from fd, retrying interrupted reads; nothing when a read fails.
std::optional<std::string> read_to_end(int fd);

}  // namespace vo
