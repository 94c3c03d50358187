#include "core/file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace vo {

int write_all(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

int replace_file(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
    // Unique per process and call, so concurrent writers never share a temporary file.
    static std::atomic<unsigned> counter{0};
    std::filesystem::path tmp = target.parent_path() / ("." + target.filename().string() + ".tmp-" +
                                                        std::to_string(::getpid()) + "-" +
                                                        std::to_string(counter.fetch_add(1)));
    // O_EXCL never opens an existing file, nor follows a link planted under the temporary name.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return errno;
    int failure = write_all(fd, bytes);
    if (!failure && ::fsync(fd) != 0) failure = errno;
    if (::close(fd) != 0 && !failure) failure = errno;
    if (!failure && ::rename(tmp.c_str(), target.c_str()) != 0) failure = errno;
    if (failure) ::unlink(tmp.c_str());
    return failure;
}

}  // namespace vo
