/*
 * Formats and appends the shell's log lines. log_line stamps the message with the system clock and
 * asks log_path for the file, which creates the private logs folder and rotates an oversized file
 * on every call. It then opens the file, writes once and closes, so no descriptor outlives a call.
 */
#include "core/shell_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <system_error>

#include "core/clock.h"
#include "core/file_write.h"
#include "core/paths.h"
#include "core/unique_fd.h"

namespace vo {

fs::path log_path(const Paths& paths, const std::string& file_name) {
    fs::path dir = paths.data_dir() / "logs";
    make_private_dir(dir);
    std::error_code ec;
    fs::path file = dir / file_name;
    auto size = fs::file_size(file, ec);
    // A size error, such as no file yet, skips rotation. Only a file strictly over the limit is
    // moved, and the move replaces any earlier ".1".
    if (!ec && size > kLogRotateBytes) {
        fs::path rotated = file;
        rotated += ".1";
        fs::rename(file, rotated, ec);  // a failed rotation keeps appending to the big file
    }
    return file;
}

std::string format_log_line(long long epoch_seconds, std::string_view message) {
    std::string line = "[" + std::to_string(epoch_seconds) + "] ";
    line.append(message);
    line.push_back('\n');
    return line;
}

void log_line(const Paths& paths, Clock& clock, std::string_view message) {
    std::string line = format_log_line(epoch_seconds(clock.now_system()), message);
    fs::path file = log_path(paths, "vo.log");
    UniqueFd fd{::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600)};
    if (!fd) return;
    // One write per line keeps lines from concurrent threads whole in practice.
    (void)write_all(fd.get(), line);
}

}  // namespace vo
