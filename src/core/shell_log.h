#pragma once
// The shell's own log of decisions: one line per event, "[epoch seconds] message", appended to
// logs/vo.log in the data directory. Nothing is buffered or kept open, and every failure is
// silent: logging never changes what the shell does.
#include <filesystem>
#include <string>
#include <string_view>

namespace vo {

namespace fs = std::filesystem;
class Paths;
class Clock;

// Size above which a log file is moved to "<name>.1" before the next write.
inline constexpr std::uintmax_t kLogRotateBytes = 5242880;

// Path of a file in the log folder, after creating the folder and rotating an oversized file.
fs::path log_path(const Paths& paths, const std::string& file_name);

// Appends one line to vo.log.
void log_line(const Paths& paths, Clock& clock, std::string_view message);

// The line as written, without calling the clock: "[" seconds "] " message "\n".
std::string format_log_line(long long epoch_seconds, std::string_view message);

}  // namespace vo
