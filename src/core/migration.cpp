#include "core/migration.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/os_error.h"
#include "core/paths.h"
#include "core/target.h"
#include "core/text.h"

namespace vo {
namespace {

// True when the folder can be opened and its first real entry exists, or reading fails:
// either way an existing successor wins over the legacy folder.
bool blocks_move(const fs::path& new_path) {
    DIR* d = ::opendir(new_path.c_str());
    if (!d) return false;
    bool blocks = false;
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(d);
        if (!e) {
            blocks = errno != 0;
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        blocks = true;
        break;
    }
    ::closedir(d);
    return blocks;
}

}  // namespace

std::string migrate_legacy_data(Paths& paths, const std::string& current_identifier) {
    if (current_identifier == kLegacyIdentifier) return {};
    auto pairs = paths.target().legacy_pairs(paths.env(), kLegacyIdentifier, current_identifier);
    std::vector<std::string> messages;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const auto& [old_path, new_path] = pairs[i];
        struct stat st {};
        // Followed through links: a legacy link that leads nowhere is no folder to move.
        if (::stat(old_path.c_str(), &st) != 0) continue;
        if (blocks_move(new_path)) continue;
        if (::lstat(new_path.c_str(), &st) == 0) ::rmdir(new_path.c_str());
        // The successor's parent may not exist yet on a fresh profile.
        std::error_code ec;
        fs::create_directories(new_path.parent_path(), ec);
        if (::rename(old_path.c_str(), new_path.c_str()) == 0) {
            messages.push_back("doi ten " + display_path(old_path) + " -> " + display_path(new_path));
        } else {
            int e = errno;
            messages.push_back("KHONG doi ten duoc " + display_path(old_path) + " (" + os_error_text(e) +
                               ") - dung tiep thu muc cu");
            if (i == 0) paths.set_legacy_override(old_path);
        }
    }
    std::string summary;
    for (size_t i = 0; i < messages.size(); ++i) summary += (i ? "; " : "") + messages[i];
    return summary;
}

}  // namespace vo
