#include "core/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/target.h"

namespace vo {

Paths::Paths(const Target& target, Env env, std::string identifier)
    : target_(target), env_(std::move(env)), identifier_(std::move(identifier)) {}

fs::path Paths::data_dir() const {
    std::optional<fs::path> own = legacy_override();
    if (!own) own = target_.app_data_dir(env_, identifier_);
    if (!own) return ".";  // the working folder is nobody's to create or tighten
    make_private_dir(*own);
    return *own;
}

void make_private_dir(const fs::path& dir) {
    // The folder holds the machine's token, the shell key's runner and the logs: other users of
    // the machine have no business in it. Parents are ordinary folders; the folder itself is
    // made private when created, and tightened when an earlier version left it open.
    std::error_code ec;
    if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
    if (::mkdir(dir.c_str(), 0700) == 0) return;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077))
        ::chmod(dir.c_str(), st.st_mode & 0700);
    // Any other failure shows in the file operation that follows.
}

void Paths::set_legacy_override(const fs::path& dir) {
    std::lock_guard<std::mutex> g(mutex_);
    if (!override_) override_ = dir;
}

std::optional<fs::path> Paths::legacy_override() const {
    std::lock_guard<std::mutex> g(mutex_);
    return override_;
}

}  // namespace vo
