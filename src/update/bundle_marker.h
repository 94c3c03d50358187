#pragma once
// The file that makes a folder an application bundle: it names the application and the version
// the folder holds. Only a folder carrying it, for this application, may be replaced by an update.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace vo {

inline constexpr const char* kBundleMarker = "morvessin-bundle.json";

struct BundleMarker {
    std::string identifier;
    std::string version;
    // The names at the bundle's top that its package shipped ("files"). A bundle folder may be
    // one the user shares with files of their own (a package unpacked into ~/bin): an update
    // replaces only these. Nothing for a bundle installed before the list existed.
    std::optional<std::vector<std::string>> files;
};

// The marker of a folder; the error says why the folder is not a bundle (no marker, unreadable,
// not the expected JSON object).
Result<BundleMarker> read_bundle_marker(const std::filesystem::path& folder);

// Rewrites the folder's marker with `files` as the names its package shipped, keeping every
// other member.
Status write_bundle_files(const std::filesystem::path& folder, const std::vector<std::string>& files);

// The folder is a bundle of the application `identifier`; the error says why not.
Status check_bundle_of(const std::filesystem::path& folder, std::string_view identifier);

}  // namespace vo
