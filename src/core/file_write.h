#pragma once
// Writing files whole: short writes and interruptions retried, and replacement through a
// temporary file so that no reader ever sees half of the new content.
#include <sys/types.h>

#include <filesystem>
#include <string_view>

namespace vo {

// Writes every byte to fd; 0, or the errno of the failure.
int write_all(int fd, std::string_view bytes);

// New content for a file, written in full and flushed to disk under a temporary name beside
// it before anything happens to the file itself; commit() then puts it in place in one rename.
// Dropped without a commit, the temporary file goes and the target is as it was.
class StagedFile {
public:
    // The new file has this mode (less the file-creation mask).
    StagedFile(std::filesystem::path target, std::string_view bytes, mode_t mode);
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // 0 once the content is on disk, or the errno of the write that failed.
    int error() const { return error_; }

    // Renames the content over the target: a link planted there is replaced, never followed.
    // 0, or the errno of the failure. A successful commit also removes temporary files of the
    // target left by writers that no longer exist.
    int commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int error_ = 0;
    bool staged_ = false;
};

// Replaces target's content through a StagedFile, so a reader or a crash sees the old file or
// the new one. 0, or the errno of the failure; on failure the temporary file is gone and target
// is untouched.
int replace_file(const std::filesystem::path& target, std::string_view bytes, mode_t mode);

// A rename that never replaces what is at `to`: 0, or -1 with errno set (EEXIST when `to` is
// taken). The system's is renameat2 with RENAME_NOREPLACE; tests pass one that fails as a file
// system without the flag does.
using NoReplaceRename = int (*)(const char* from, const char* to);
int system_noreplace_rename(const char* from, const char* to);

// Gives the entry at `from` the name `to` without ever replacing anything at `to`. File systems
// without the flagged rename (NFS, eCryptfs, 9p, many FUSE ones refuse it with EINVAL, older
// kernels with ENOSYS) get a hard link then the removal of the old name, which refuses a taken
// name just the same; those without hard links either, a look at `to` then a plain rename.
// 0, or the errno of the failure (EEXIST: `to` is taken).
int move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                           NoReplaceRename rename = system_noreplace_rename);

}  // namespace vo
