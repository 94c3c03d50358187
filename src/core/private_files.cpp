/*
 * Removes group and other access from a folder tree entry by entry, and calls chmod only where the
 * mode differs.
 */
#include "core/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace vo {
namespace {

constexpr mode_t kOthers = S_IRWXG | S_IRWXO;

// Only entries that need it are changed: a cache may hold thousands of files already private.
bool close_entry(const std::filesystem::path& p, const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return true;
    // Folders keep their special bits and get owner rwx, so 02775 becomes 02700. Files keep only
    // their owner and special bits, so 04755 becomes 04700.
    const mode_t mode = S_ISDIR(st.st_mode) ? (st.st_mode & 07000) | S_IRWXU : st.st_mode & 07777 & ~kOthers;
    if ((st.st_mode & 07777) == mode) return true;
    return ::fchmodat(AT_FDCWD, p.c_str(), mode, 0) == 0;
}

}  // namespace

bool keep_tree_private(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    struct stat st {};
    // A link to a folder fails here, because lstat sees the link and not the folder.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    bool all = close_entry(dir, st);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (::lstat(it->path().c_str(), &st) != 0) {
            all = false;
            continue;
        }
        // close_entry runs first, so every entry is still tried after a failure.
        all = close_entry(it->path(), st) && all;
    }
    return all && !ec;
}

}  // namespace vo
