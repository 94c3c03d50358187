#pragma once
// The desktop's named user folders (Downloads, Documents...) from user-dirs.dirs.
#include <filesystem>
#include <optional>
#include <string_view>

namespace vo {

// The folder a user-dirs.dirs text names for a key such as "XDG_DOWNLOAD_DIR": "$HOME/..." is
// taken under home, an absolute path as it is; nothing when the key is absent or its value is
// neither. The last line for a key wins.
std::optional<std::filesystem::path> xdg_user_dir(std::string_view user_dirs_text, std::string_view key,
                                                  const std::filesystem::path& home);

}  // namespace vo
