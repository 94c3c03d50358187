#include "core/file_write.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <string>

#include "core/unique_fd.h"

namespace vo {
namespace {

std::string temporary_prefix(const std::filesystem::path& target) { return "." + target.filename().string() + ".tmp-"; }

// A writer killed between creating its temporary file and renaming it leaves that file behind.
// Its name carries the writer's pid: once no such process exists, nobody will finish it.
void remove_abandoned_temporaries(const std::filesystem::path& target) {
    const std::string prefix = temporary_prefix(target);
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(target.parent_path(), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const char* first = name.data() + prefix.size();
        const char* last = name.data() + name.size();
        pid_t pid = 0;
        auto [end, problem] = std::from_chars(first, last, pid);
        if (problem != std::errc() || end == last || *end != '-' || pid <= 0 || pid == ::getpid()) continue;
        if (::kill(pid, 0) != 0 && errno == ESRCH) ::unlink(it->path().c_str());
    }
}

}  // namespace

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
    std::filesystem::path tmp = target.parent_path() / (temporary_prefix(target) + std::to_string(::getpid()) + "-" +
                                                        std::to_string(counter.fetch_add(1)));
    // O_EXCL never opens an existing file, nor follows a link planted under the temporary name.
    UniqueFd fd{::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)};
    if (!fd) return errno;
    int failure = write_all(fd.get(), bytes);
    if (!failure && ::fsync(fd.get()) != 0) failure = errno;
    if (int closed = fd.close(); closed != 0 && !failure) failure = closed;
    if (!failure && ::rename(tmp.c_str(), target.c_str()) != 0) failure = errno;
    if (failure) {
        ::unlink(tmp.c_str());
        return failure;
    }
    remove_abandoned_temporaries(target);
    return 0;
}

}  // namespace vo
