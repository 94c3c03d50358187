#pragma once
// Putting a new application bundle in place of the running one, whole or not at all.
#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace vo {

// Unpacks `package` (a .tar.gz of a bundle folder's contents) into a fresh folder beside
// `bundle` and swaps it in. `executable` is the path inside the bundle of the program that the
// new bundle must hold as an executable file. On an error the old bundle is left as it was and
// nothing of the new one remains.
Status install_bundle(std::string_view package, const std::filesystem::path& bundle,
                      const std::filesystem::path& executable);

}  // namespace vo
