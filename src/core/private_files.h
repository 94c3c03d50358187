#pragma once
// Closing a folder tree to everyone but its owner, for files that hold a login.
#include <filesystem>

namespace vo {

// Takes the group and other permission bits off every entry under `dir`, `dir` included: files
// keep their owner's bits (0644 becomes 0600), folders become 0700. Links are neither followed
// nor changed. Best effort: an entry that cannot be changed is passed over; false when any was.
bool keep_tree_private(const std::filesystem::path& dir);

}  // namespace vo
