/*
 * Reads descriptors in 4096-byte chunks until read returns 0. read_file opens read-only with
 * close-on-exec and lets UniqueFd close the file. read_from_start rewinds first and folds any
 * failure into an empty string.
 */
#include "core/fd_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/os_error.h"
#include "core/unique_fd.h"

namespace vo {

Result<std::string> read_to_end(int fd) {
    std::string out;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        // An interrupted read retries the same call; bytes already appended are kept.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return err(os_error_text(errno));
        if (n == 0) return out;
        out.append(buf, static_cast<size_t>(n));
    }
}

Result<std::string> read_file(const std::filesystem::path& path) {
    UniqueFd fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (!fd) return err(os_error_text(errno));
    return read_to_end(fd.get());
}

std::string read_from_start(int fd) {
    // The seek must land at offset 0. A pipe or other unseekable descriptor yields empty text.
    if (::lseek(fd, 0, SEEK_SET) != 0) return {};
    auto text = read_to_end(fd);
    return text ? std::move(*text) : std::string();
}

}  // namespace vo
