#include "core/file_write.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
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

// The flagged rename is missing from this file system or kernel, not refused for this entry.
bool flag_unsupported(int e) { return e == EINVAL || e == ENOSYS || e == EOPNOTSUPP; }

// The file system keeps no second names.
bool link_unsupported(int e) { return e == EPERM || e == ENOSYS || e == EOPNOTSUPP; }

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

StagedFile::StagedFile(std::filesystem::path target, std::string_view bytes, mode_t mode) : target_(std::move(target)) {
    // Unique per process and call, so concurrent writers never share a temporary file.
    static std::atomic<unsigned> counter{0};
    temporary_ = target_.parent_path() /
                 (temporary_prefix(target_) + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
    // O_EXCL never opens an existing file, nor follows a link planted under the temporary name.
    UniqueFd fd{::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode)};
    if (!fd) {
        error_ = errno;
        return;
    }
    staged_ = true;
    error_ = write_all(fd.get(), bytes);
    if (!error_ && ::fsync(fd.get()) != 0) error_ = errno;
    if (int closed = fd.close(); closed != 0 && !error_) error_ = closed;
}

StagedFile::~StagedFile() {
    if (staged_) ::unlink(temporary_.c_str());
}

int StagedFile::commit() {
    if (error_) return error_;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) return errno;
    staged_ = false;
    remove_abandoned_temporaries(target_);
    return 0;
}

int replace_file(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
    StagedFile staged(target, bytes, mode);
    return staged.commit();
}

int system_noreplace_rename(const char* from, const char* to) {
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to, NoReplaceRename rename) {
    if (rename(from.c_str(), to.c_str()) == 0) return 0;
    if (!flag_unsupported(errno)) return errno;
    // linkat without flags links a symbolic link itself, as the rename would move it.
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) {
        // Linked, the entry is safe under its new name; should the old name stay, it is only a
        // second name for the same entry.
        (void)::unlink(from.c_str());
        return 0;
    }
    if (!link_unsupported(errno)) return errno;
    // Neither (some FUSE and FAT file systems): a look, then a plain rename. Only the name's own
    // writer makes such names, so nothing can come between the two.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace vo
